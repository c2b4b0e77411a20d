// The event broker keeps listeners and producers by event ID and tells each producer which
// listeners join and leave. Delivering the events themselves is the producer's business.
#include "QuenfarModule.h"

#include <set>

using namespace quenfar;

const U32 kScoreChanged = 0x5001; // an event ID of the client's own choosing

// Keeps the sinks the broker says are listening; calls arrive inside the broker's operations.
class ScoreProducer : public IEventProducer {
public:
    I32 AddEventListener(void* sink, U32) override {
        listeners.insert(sink);
        return 1;
    }
    I32 RemoveEventListener(void* sink) override {
        listeners.erase(sink);
        return 1;
    }
    std::set<void*> listeners;
};

int main() {
    QuenfarModule module;
    IGlobalEventManager* events = module.Create<IGlobalEventManager>(kGlobalEventManagerClass);
    if (events == nullptr)
        return 1;

    int scoreBoard = 0; // stands for a listener's event sink
    events->RegisterEventListener(kScoreChanged, &scoreBoard, 0);

    ScoreProducer producer;
    events->RegisterEventProducer(kScoreChanged, &producer); // told of the listener above
    const bool toldOfListener = producer.listeners.count(&scoreBoard) == 1;

    events->UnregisterEventListener(kScoreChanged, &scoreBoard);
    const bool toldOfLeave = producer.listeners.empty();

    // The producer stays registered until it unregisters; it must outlive its registration.
    events->UnregisterEventProducer(kScoreChanged);
    events->Release();
    return toldOfListener && toldOfLeave ? 0 : 1;
}
