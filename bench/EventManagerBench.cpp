// 100,000 listeners over 1,000 event IDs through the broker's whole life, beside the same
// inserts and erases on a bare nested map.
#include "BenchHarness.h"
#include "BenchModule.h"

#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace {
const int kListeners = 100000;
const U32 kEvents = 1000;

struct Registration {
    U32 eventId;
    void* sink;
    U32 param;
};

// Counts what it is told, so the calls cannot be left out.
class CountingProducer : public IEventProducer {
public:
    I32 AddEventListener(void*, U32) override {
        ++added;
        return 1;
    }
    I32 RemoveEventListener(void*) override {
        ++removed;
        return 1;
    }
    unsigned added = 0;
    unsigned removed = 0;
};

// Distinct sinks, arriving in no particular order, 100 per event ID.
std::vector<Registration> MakeRegistrations() {
    std::vector<Registration> all;
    all.reserve(kListeners);
    for (int i = 0; i < kListeners; ++i)
        all.push_back(
            Registration{static_cast<U32>(i) % kEvents,
                         reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x10000 + 16 * i)),
                         static_cast<U32>(i)});
    std::mt19937 random(20261222);
    std::shuffle(all.begin(), all.end(), random);
    return all;
}

void Run(BenchReport& report) {
    BenchModule module;
    const std::vector<Registration> all = MakeRegistrations();
    CountingProducer producer;
    volatile std::size_t keep = 0;

    const double floor = BenchBestNsPerOp(5, kListeners, [&] {
        std::map<U32, std::map<void*, U32>> listeners;
        std::map<U32, IEventProducer*> producers;
        for (const Registration& r : all)
            listeners[r.eventId].emplace(r.sink, r.param);
        for (U32 e = 0; e < kEvents; ++e)
            producers.emplace(e, &producer);
        for (U32 e = 0; e < kEvents; ++e)
            producers.erase(e);
        keep = keep + listeners.size();
    });

    bool complete = true;
    const double ours = BenchBestNsPerOp(5, kListeners, [&] {
        auto* manager = module.CreateAs<IGlobalEventManager>(quenfar::kGlobalEventManagerClass);
        if (manager == nullptr) {
            complete = false;
            return;
        }
        producer.added = producer.removed = 0;
        for (const Registration& r : all)
            manager->RegisterEventListener(r.eventId, r.sink, r.param);
        for (U32 e = 0; e < kEvents; ++e)
            manager->RegisterEventProducer(e, &producer);
        for (U32 e = 0; e < kEvents; ++e)
            manager->UnregisterEventProducer(e);
        manager->Release();
        complete = complete && producer.added == kListeners && producer.removed == kListeners;
    });
    if (!complete) {
        report.Note("event manager life, 100k listeners / 1k events", "producer calls missing");
        return;
    }
    report.Cost("event manager life, 100k listeners / 1k events (per listener)", ours, floor,
                "ns/op", 2.0);
}
BenchRegistrar bench({30, "event manager", &Run});
} // namespace
