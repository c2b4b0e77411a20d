#pragma once
#include "frame/CriticalSection.h"
#include "frame/LoadedLibrary.h"
#include "hostkit/StandIns.h"
#include "quenfar/Quenfar.h"

#include <functional>
#include <string>
#include <vector>

// Loads the stand-in components and the real Quenfar.dll from the test's folder, as the client
// would, and gives tests the module's export and the stand-ins' controls.
class QuenfarModule {
public:
    // withSiblings false loads Quenfar.dll alone: no factory, no log service.
    explicit QuenfarModule(bool withSiblings = true);
    ~QuenfarModule();

    bool Loaded() const { return create_ != nullptr; }
    IObject* Create(U32 classId) { return create_ ? create_(classId) : nullptr; }
    template <typename T> T* CreateAs(U32 classId) { return static_cast<T*>(Create(classId)); }

    IStandInLogService* Log() const { return log_; }
    IStandInFactory* Factory() const { return factory_; }

private:
    LoadedLibrary brenlow_;
    LoadedLibrary dorvane_;
    LoadedLibrary quenfar_;
    CreateObjectProc create_ = nullptr;
    IStandInLogService* log_ = nullptr;
    IStandInFactory* factory_ = nullptr;
};

struct LogLine {
    std::string switchName;
    std::string prefix;
    std::string text;
    I32 level;
};

// Records every line the stand-in log service writes while it is installed.
class RecordingLogSink : public ILogLineSink {
public:
    explicit RecordingLogSink(IStandInLogService* log);
    ~RecordingLogSink();
    RecordingLogSink(const RecordingLogSink&) = delete;
    RecordingLogSink& operator=(const RecordingLogSink&) = delete;

    void OnLogLine(const char* switchName, const char* prefix, const char* text,
                   I32 level) override;
    std::vector<LogLine> Lines() const;
    // Prefix and text of each line, in order.
    std::vector<std::string> Texts() const;
    void Clear();

private:
    IStandInLogService* log_;
    mutable CriticalSection lock_;
    std::vector<LogLine> lines_;
};

// Runs this thread's message loop until done() holds or the time-out passes; answers done().
bool PumpMessagesUntil(const std::function<bool()>& done, unsigned timeoutMs);
