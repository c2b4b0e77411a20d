#include "hostkit/CClientModules.h"

#include "hostcommon/CSiblingModules.h"

namespace {
template <typename Proc> Proc Export(const LoadedLibrary& library, const char* name) {
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(library.Find(name)));
}
} // namespace

CClientModules::CClientModules(bool withSiblings) {
    const std::string dir = CSiblingModules::HostDirectory();
    if (withSiblings) {
        brenlow_ = LoadedLibrary((dir + "Brenlow.dll").c_str());
        dorvane_ = LoadedLibrary((dir + "dorvane.dll").c_str());
        if (auto getLog = Export<GetLogProc>(brenlow_, "GetLog"))
            log_ = static_cast<IStandInLogService*>(getLog());
        if (auto getFactory = Export<GetFactoryProc>(dorvane_, "GetFactory"))
            factory_ = static_cast<IStandInFactory*>(getFactory(5));
    }
    quenfar_ = LoadedLibrary((dir + "Quenfar.dll").c_str());
    create_ = Export<CreateObjectProc>(quenfar_, "CreateObject");
}

CClientModules::~CClientModules() {
    // The module goes first, then the components it leaned on.
    create_ = nullptr;
    quenfar_.Reset();
}
