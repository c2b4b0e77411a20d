#include "frame/HostServices.h"

#include <windows.h>

const IntervalClassDescriptor g_intervalClass = {quenfar::kIntervalObjectModule,
                                                 quenfar::kIntervalObjectClass};

namespace {
IObjectFactory* g_factory = nullptr;

template <typename Proc> Proc FindLoadedExport(const char* module, const char* name) {
    // Sibling modules are the client's: never loaded here, only found.
    HMODULE handle = ::GetModuleHandleA(module);
    if (handle == nullptr)
        return nullptr;
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(::GetProcAddress(handle, name)));
}
} // namespace

IObjectFactory* GetObjectFactory() {
    if (g_factory != nullptr)
        return g_factory;
    GetFactoryProc getFactory = FindLoadedExport<GetFactoryProc>("dorvane.dll", "GetFactory");
    if (getFactory == nullptr)
        return nullptr;
    g_factory = getFactory(5);
    return g_factory;
}

ILogService* GetLogService() {
    GetLogProc getLog = FindLoadedExport<GetLogProc>("Brenlow.dll", "GetLog");
    return getLog != nullptr ? getLog() : nullptr;
}

I32 ReleaseFactoryObject(ILogicObject* object) {
    IObjectFactory* factory = GetObjectFactory();
    if (factory == nullptr || object == nullptr)
        return 0;
    factory->ReleaseModuleObject(object, 0);
    return 1;
}
