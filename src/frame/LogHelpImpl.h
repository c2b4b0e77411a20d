#pragma once
#include "frame/BoundaryGuard.h"
#include "frame/BoundedFormat.h"
#include "frame/Compiler.h"
#include "frame/HostServices.h"

#include <atomic>
#include <cstdarg>
#include <string>

const I32 kLogLevelError = 128;
const I32 kLogLevelTrace = 512;

// Level-filtered lines to the client's log service through one named switch.
template <typename T> class LogHelpImpl : private ILogSwitchLevelChangeAware {
public:
    LogHelpImpl() = default;
    LogHelpImpl(const LogHelpImpl&) = delete;
    LogHelpImpl& operator=(const LogHelpImpl&) = delete;

    // Withdraws from the service, so no level change reaches a destroyed helper.
    ~LogHelpImpl() {
        if (opened_ == 0)
            return;
        if (ILogService* log = GetLogService())
            log->RemoveLevelChangeAware(handle_, this);
    }

    void OpenLogSwitch(const char* name) {
        if (name == nullptr)
            return;
        ILogService* log = GetLogService();
        if (log == nullptr)
            return;
        // The name is copied before the switch is opened: running out of memory then leaves
        // no switch that the destructor would withdraw from without ever having joined.
        std::string switchName(name);
        handle_ = log->OpenSwitch(name);
        opened_ = 1;
        switchName_.swap(switchName);
        log->AddLevelChangeAware(handle_, this);
    }

    void LogTrace(const char* format, ...) QF_PRINTF(2, 3) {
        if (level_.load(std::memory_order_relaxed) < kLogLevelTrace)
            return;
        va_list args;
        va_start(args, format);
        WriteFormatted(kLogLevelTrace, format, args);
        va_end(args);
    }

    void LogError(const char* format, ...) QF_PRINTF(2, 3) {
        if (level_.load(std::memory_order_relaxed) < kLogLevelError)
            return;
        va_list args;
        va_start(args, format);
        WriteFormatted(kLogLevelError, format, args);
        va_end(args);
    }

    void SetLogPrefix(const char* prefix) { prefix_ = prefix != nullptr ? prefix : ""; }

    U32 GetSwitchHandle() const { return handle_; }
    bool IsSwitchOpened() const { return opened_ != 0; }
    I32 GetLogLevel() const { return level_.load(std::memory_order_relaxed); }
    const std::string& GetSwitchName() const { return switchName_; }
    const std::string& GetLogPrefix() const { return prefix_; }

private:
    // Called by the client's log service.
    void OnSwitchLevelChange(I32 level) override {
        Guarded(GuardedOperation{T::kClassName, "OnSwitchLevelChange"},
                [&] { level_.store(level, std::memory_order_relaxed); });
    }

    void WriteFormatted(I32 level, const char* format, va_list args) {
        char line[1024];
        FormatBounded(line, sizeof line, format, args);
        WriteText(level, line);
    }

    I32 WriteText(I32 level, const char* text) {
        ILogService* log = GetLogService();
        if (log == nullptr)
            return 0;
        log->WriteLine(handle_, prefix_.c_str(), text, level);
        return 1;
    }

    U32 handle_ = 0;
    U32 opened_ = 0;
    std::atomic<I32> level_{0};
    std::string prefix_;
    std::string switchName_ = "DefaultSwitch";

public:
    // Where the log service calls in: the checked build points it at a dead table on release.
    ILogSwitchLevelChangeAware* LevelChangeAware() { return this; }
};
