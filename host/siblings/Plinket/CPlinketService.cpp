#include "CPlinketService.h"

#include <windows.h>

namespace {
volatile LONG g_live = 0;
}

CPlinketService::CPlinketService() {
    ::InterlockedIncrement(&g_live);
}
CPlinketService::~CPlinketService() {
    ::InterlockedDecrement(&g_live);
}

I32 CPlinketService::Start() {
    ++starts_;
    return 1;
}

U32 CPlinketService::GetStartCount() {
    return starts_;
}
U32 CPlinketService::GetLiveCount() {
    return static_cast<U32>(g_live);
}
