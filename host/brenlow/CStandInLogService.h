#pragma once
#include "hostcommon/StandIns.h"
#include "win32/CriticalSection.h"

#include <map>
#include <string>
#include <vector>

// The hall's log service: named switches with run-time levels, lines handed to one sink.
class CStandInLogService : public IStandInLogService {
public:
    U32 OpenSwitch(const char* name) override;
    I32 WriteLine(U32 handle, const char* prefix, const char* text, I32 level) override;
    I32 AddLevelChangeAware(U32 handle, ILogSwitchLevelChangeAware* aware) override;
    I32 RemoveLevelChangeAware(U32 handle, ILogSwitchLevelChangeAware* aware) override;

    void SetSwitchLevel(const char* name, I32 level) override;
    I32 GetSwitchLevel(const char* name) override;
    U32 CountLevelChangeAware(const char* name) override;
    void SetLineSink(ILogLineSink* sink) override;

private:
    struct Switch {
        std::string name;
        I32 level = 0;
        std::vector<ILogSwitchLevelChangeAware*> awares;
    };
    // Handles are 1-based indices; 0 is never a switch.
    Switch* ByHandle(U32 handle);
    U32 HandleOf(const char* name);

    CriticalSection lock_;
    std::vector<Switch> switches_;
    ILogLineSink* sink_ = nullptr;
};
