#pragma once
#include "hostcommon/StandIns.h"
#include "win32/LoadedLibrary.h"

// The stand-in log and factory modules, loaded once for the whole test process and kept until
// it ends, as the client keeps its own. The module's code caches the factory it finds, so a
// process that links that code must never unload them.
class StandInComponents {
public:
    // Loads them on first use, from the host's folder.
    static StandInComponents& ForProcess();

    StandInComponents(const StandInComponents&) = delete;
    StandInComponents& operator=(const StandInComponents&) = delete;

    IStandInLogService* Log() const { return log_; }
    IStandInFactory* Factory() const { return factory_; }

private:
    StandInComponents();

    LoadedLibrary brenlow_;
    LoadedLibrary dorvane_;
    IStandInLogService* log_ = nullptr;
    IStandInFactory* factory_ = nullptr;
};
