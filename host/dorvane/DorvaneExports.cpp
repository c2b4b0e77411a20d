// Export of the factory module. Argument 5 selects the module-object factory, the only one here.
#include "CStandInFactory.h"

extern "C" IObjectFactory* __cdecl GetFactory(I32 which) {
    static CStandInFactory factory;
    return which == 5 ? &factory : nullptr;
}
