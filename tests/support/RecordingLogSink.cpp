#include "RecordingLogSink.h"

RecordingLogSink::RecordingLogSink(IStandInLogService* log) : log_(log) {
    if (log_ != nullptr)
        log_->SetLineSink(this);
}

RecordingLogSink::~RecordingLogSink() {
    if (log_ != nullptr)
        log_->SetLineSink(nullptr);
}

void RecordingLogSink::OnLogLine(const char* switchName, const char* prefix, const char* text,
                                 I32 level) {
    CriticalSection::Lock lock(lock_);
    lines_.push_back(LogLine{switchName, prefix, text, level});
}

std::vector<LogLine> RecordingLogSink::Lines() const {
    CriticalSection::Lock lock(lock_);
    return lines_;
}

std::vector<std::string> RecordingLogSink::Texts() const {
    CriticalSection::Lock lock(lock_);
    std::vector<std::string> texts;
    for (const LogLine& line : lines_)
        texts.push_back(line.prefix + line.text);
    return texts;
}

void RecordingLogSink::Clear() {
    CriticalSection::Lock lock(lock_);
    lines_.clear();
}
