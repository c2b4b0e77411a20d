#include "RecordingProducer.h"

#include <cstdio>
#include <utility>

RecordingProducer::RecordingProducer(std::vector<std::string>& log, std::string name)
    : log_(log), name_(std::move(name)) {}

I32 RecordingProducer::AddEventListener(void* pEvent, U32 lpParam) {
    char call[64];
    snprintf(call, sizeof call, "add 0x%x/%u",
             static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pEvent)), lpParam);
    Record(call);
    return 1;
}

I32 RecordingProducer::RemoveEventListener(void* pEvent) {
    char call[64];
    snprintf(call, sizeof call, "remove 0x%x",
             static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pEvent)));
    Record(call);
    return 1;
}

void RecordingProducer::Record(const std::string& call) {
    log_.push_back(name_.empty() ? call : name_ + " " + call);
    if (onCall)
        onCall(call);
}

std::string Joined(const std::vector<std::string>& log) {
    std::string text;
    for (const std::string& call : log)
        text += (text.empty() ? "" : "|") + call;
    return text;
}
