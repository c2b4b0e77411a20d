#pragma once
#include "hostcommon/StandIns.h"
#include "win32/CriticalSection.h"

#include <string>
#include <vector>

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
