#include "CFeltanyService.h"

I32 CFeltanyService::Start() {
    ++starts_;
    return 1;
}

U32 CFeltanyService::GetStartCount() {
    return starts_;
}
