#include "StandInComponents.h"

CClientComponents& StandInComponents::ForProcess() {
    static CClientComponents components;
    return components;
}
