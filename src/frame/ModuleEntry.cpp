// The module's entry point and its one export.
#include "asyn/CCommonAsynImpl.h"
#include "frame/CShortCutManager.h"
#include "lazy/CLazyGlobalInterfaceSupporter.h"
#include "procwnd/CProcWndHelper.h"
#include "quenfar/Quenfar.h"
#include "registry/CGlobalEventManager.h"
#include "registry/CGlobalInterfaceManager.h"
#include "threadpool/CThreadPool.h"

#include <windows.h>

#include <new>

namespace {
template <typename T> IObject* Make() {
    // No exception leaves the module: a failed allocation or construction answers null.
    try {
        return new (std::nothrow) T();
    } catch (...) {
        return nullptr;
    }
}
} // namespace

extern "C" IObject* __cdecl CreateObject(U32 classId) {
    using namespace quenfar;
    switch (classId) {
    case kGlobalInterfaceManagerClass:
        return Make<CGlobalInterfaceManager>();
    case kGlobalEventManagerClass:
        return Make<CGlobalEventManager>();
    case kShortCutManagerClass:
        return Make<CShortCutManager>();
    case kLazyGlobalInterfaceSupporterClass:
        return Make<CLazyGlobalInterfaceSupporter>();
    case kProcWndHelperClass:
        return Make<CProcWndHelper>();
    case kCommonAsynClass:
        return Make<CCommonAsynImpl>();
    case kThreadPoolClass:
        return Make<CThreadPool>();
    default:
        return nullptr;
    }
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
