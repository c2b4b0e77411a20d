#include "hostkit/CClientComponents.h"

#include "hostcommon/CSiblingModules.h"

CClientComponents::CClientComponents() {
    const std::string dir = CSiblingModules::HostDirectory();
    brenlow_ = LoadedLibrary((dir + "Brenlow.dll").c_str());
    dorvane_ = LoadedLibrary((dir + "dorvane.dll").c_str());
    if (auto getLog = brenlow_.FindAs<GetLogProc>("GetLog"))
        log_ = static_cast<IStandInLogService*>(getLog());
    if (auto getFactory = dorvane_.FindAs<GetFactoryProc>("GetFactory"))
        factory_ = static_cast<IStandInFactory*>(getFactory(5));
}
