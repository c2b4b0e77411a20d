#pragma once
// Brenlow.dll's log service: named switches, each with a level, and lines written through
// them. Quenfar.dll's deferred-call service opens the switch "CommonAsyn" when it is created,
// joins it to learn its level, writes its lines at level 512 (trace) and 128 (errors) when the
// level lets them through, and withdraws when it is released. Any thread may call.
#include <quenfar/HostInterfaces.h>

#include <mutex>
#include <string>
#include <vector>

class SampleLogService : public quenfar::ILogService {
public:
    quenfar::U32 OpenSwitch(const char* name) override;
    // To the debugger output: "switch: prefix text".
    quenfar::I32 WriteLine(quenfar::U32 handle, const char* prefix, const char* text,
                           quenfar::I32 level) override;
    // The helper learns the switch's level at once, and again whenever it changes.
    quenfar::I32 AddLevelChangeAware(quenfar::U32 handle,
                                     quenfar::ILogSwitchLevelChangeAware* aware) override;
    quenfar::I32 RemoveLevelChangeAware(quenfar::U32 handle,
                                        quenfar::ILogSwitchLevelChangeAware* aware) override;

private:
    struct Switch {
        std::string name;
        quenfar::I32 level;
        std::vector<quenfar::ILogSwitchLevelChangeAware*> awares;
    };
    // The handle of the switch name, opened if it is new; under lock_.
    quenfar::U32 HandleOf(const char* name);

    std::mutex lock_;
    std::vector<Switch> switches_; // handle 1 is switches_[0]
};
