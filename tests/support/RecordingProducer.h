#pragma once
#include "quenfar/IGlobalEventManager.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A producer that writes each call it receives into a shared log ("add 0x10/1", "remove 0x10",
// behind its name when it has one) and then runs an optional hook with that same text, so a
// test can call back into the manager from inside a callback.
class RecordingProducer : public IEventProducer {
public:
    RecordingProducer(std::vector<std::string>& log, std::string name = std::string());

    I32 AddEventListener(void* pEvent, U32 lpParam) override;
    I32 RemoveEventListener(void* pEvent) override;

    std::function<void(const std::string& call)> onCall;

private:
    void Record(const std::string& call);

    std::vector<std::string>& log_;
    std::string name_;
};

// A sink value that is no object: the manager must never touch what it points at.
inline void* Sink(std::uintptr_t value) {
    return reinterpret_cast<void*>(value);
}

// The log as one text, calls separated by '|'.
std::string Joined(const std::vector<std::string>& log);
