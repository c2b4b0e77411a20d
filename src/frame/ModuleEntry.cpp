// The module's entry point and its one export.
#include "asyn/CCommonAsynImpl.h"
#include "frame/BoundaryGuard.h"
#include "frame/CShortCutManager.h"
#include "lazy/CLazyGlobalInterfaceSupporter.h"
#include "procwnd/CProcWndHelper.h"
#include "quenfar/Quenfar.h"
#include "registry/CGlobalEventManager.h"
#include "registry/CGlobalInterfaceManager.h"
#include "threadpool/CThreadPool.h"

#include <windows.h>

namespace {
IObject* MakeObject(U32 classId) {
    using namespace quenfar;
    switch (classId) {
    case kGlobalInterfaceManagerClass:
        return new CGlobalInterfaceManager();
    case kGlobalEventManagerClass:
        return new CGlobalEventManager();
    case kShortCutManagerClass:
        return new CShortCutManager();
    case kLazyGlobalInterfaceSupporterClass:
        return new CLazyGlobalInterfaceSupporter();
    case kProcWndHelperClass:
        return new CProcWndHelper();
    case kCommonAsynClass:
        return new CCommonAsynImpl();
    case kThreadPoolClass:
        return new CThreadPool();
    default:
        return nullptr;
    }
}
} // namespace

extern "C" IObject* __cdecl CreateObject(U32 classId) {
    // A failed allocation or construction answers null, as an unknown class ID does.
    return Guarded("CreateObject", static_cast<IObject*>(nullptr),
                   [classId] { return MakeObject(classId); });
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
