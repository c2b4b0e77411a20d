#include "StandInComponents.h"

#include "hostcommon/CSiblingModules.h"

namespace {
template <typename Proc> Proc Export(const LoadedLibrary& library, const char* name) {
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(library.Find(name)));
}
} // namespace

StandInComponents& StandInComponents::ForProcess() {
    static StandInComponents components;
    return components;
}

StandInComponents::StandInComponents() {
    const std::string dir = CSiblingModules::HostDirectory();
    brenlow_ = LoadedLibrary((dir + "Brenlow.dll").c_str());
    dorvane_ = LoadedLibrary((dir + "dorvane.dll").c_str());
    if (auto getLog = Export<GetLogProc>(brenlow_, "GetLog"))
        log_ = static_cast<IStandInLogService*>(getLog());
    if (auto getFactory = Export<GetFactoryProc>(dorvane_, "GetFactory"))
        factory_ = static_cast<IStandInFactory*>(getFactory(5));
}
