// The asynchronous service: 100,000 messages started and delivered in one tick beside the same
// inserts and in-order erases on a bare map, and the cost of trace lines that are switched off.
#include "BenchHarness.h"
#include "BenchModule.h"

#include <map>

namespace {
const U32 kMessages = 100000;
const U32 kStarts = 20000;
const int kRepeats = 5;

class CountingHandler : public IAsynEvent {
public:
    U32 GetEventVersion() override { return 1; }
    I32 OnAsyn(U32 param1, U32) override {
        sum += param1;
        return 1;
    }
    U32 sum = 0;
};

struct BareEntry {
    IAsynEvent* handler;
    U32 param1;
    U32 param2;
};

// The timer the service took from the stand-in factory; ticks are fired by hand.
IStandInIntervalObject* TimerOf(BenchModule& module) {
    IStandInFactory* factory = module.Factory();
    return factory ? static_cast<IStandInIntervalObject*>(factory->GetLastCreated()) : nullptr;
}

double FloorNsPerMessage() {
    CountingHandler handler;
    double best = 1e300;
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
        std::map<U32, BareEntry> table;
        const double start = BenchNow();
        for (U32 id = 1; id <= kMessages; ++id)
            table.insert(std::make_pair(id, BareEntry{&handler, id, 0}));
        while (!table.empty())
            table.erase(table.begin());
        const double ns = (BenchNow() - start) * 1e9 / kMessages;
        best = ns < best ? ns : best;
    }
    return best;
}

// Starts plus one tick, per message; the service and its timer exist before the clock runs.
double OursNsPerMessage(ICommonAsynImpl* service, IStandInIntervalObject* timer,
                        CountingHandler& handler) {
    double best = 1e300;
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
        const double start = BenchNow();
        for (U32 i = 1; i <= kMessages; ++i)
            service->StartAsynMessage(&handler, i, 0);
        timer->FireTick();
        const double ns = (BenchNow() - start) * 1e9 / kMessages;
        best = ns < best ? ns : best;
    }
    return best;
}

// StartAsynMessage alone; the messages are delivered off the clock.
double StartNs(ICommonAsynImpl* service, IStandInIntervalObject* timer, CountingHandler& handler) {
    double best = 1e300;
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
        const double start = BenchNow();
        for (U32 i = 1; i <= kStarts; ++i)
            service->StartAsynMessage(&handler, i, 0);
        const double ns = (BenchNow() - start) * 1e9 / kStarts;
        best = ns < best ? ns : best;
        timer->FireTick();
    }
    return best;
}

void Run(BenchReport& report) {
    BenchModule module;
    IStandInLogService* log = module.Log();
    auto* service = module.CreateAs<ICommonAsynImpl>(quenfar::kCommonAsynClass);
    if (service == nullptr || log == nullptr) {
        report.Note("CCommonAsynImpl", "not available");
        return;
    }
    // No sink: the stand-in log service discards every line it is handed.
    log->SetLineSink(nullptr);
    log->SetSwitchLevel("CommonAsyn", 0);
    CountingHandler handler;
    service->StartAsynMessage(&handler, 0, 0); // creates and starts the timer
    IStandInIntervalObject* timer = TimerOf(module);
    if (timer == nullptr) {
        report.Note("CCommonAsynImpl", "no interval object");
        service->Release();
        return;
    }
    timer->FireTick();

    const double floor = FloorNsPerMessage();
    report.Cost("100k starts + 1 tick, switch 0, per msg vs map ins+erase",
                OursNsPerMessage(service, timer, handler), floor, "ns/msg", 2.0);

    const double silent = StartNs(service, timer, handler);
    log->SetSwitchLevel("CommonAsyn", 512);
    const double traced = StartNs(service, timer, handler);
    log->SetSwitchLevel("CommonAsyn", 0);
    report.Cost("StartAsynMessage at switch 0 vs at 512, lines discarded", silent, traced, "ns/op");
    service->Release();
}
BenchRegistrar bench({40, "asynchronous messages", &Run});
} // namespace
