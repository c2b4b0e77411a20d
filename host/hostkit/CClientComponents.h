#pragma once
#include "hostcommon/StandIns.h"
#include "win32/LoadedLibrary.h"

// The client's log-and-timer module and its object factory, loaded from the host's folder.
class CClientComponents {
public:
    CClientComponents();
    CClientComponents(const CClientComponents&) = delete;
    CClientComponents& operator=(const CClientComponents&) = delete;

    IStandInLogService* Log() const { return log_; }
    IStandInFactory* Factory() const { return factory_; }

private:
    LoadedLibrary brenlow_;
    LoadedLibrary dorvane_;
    IStandInLogService* log_ = nullptr;
    IStandInFactory* factory_ = nullptr;
};
