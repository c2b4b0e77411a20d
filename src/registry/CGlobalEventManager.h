#pragma once
#include "quenfar/IGlobalEventManager.h"

#include <map>

// The client's event broker: listeners and producers by event ID. Each producer is told, on the
// caller's thread and inside the call, of every listener that joins or leaves its event ID.
// No lock: one caller at a time, as the client promises.
class CGlobalEventManager : public IGlobalEventManager {
public:
    CGlobalEventManager();
    virtual ~CGlobalEventManager();

    U32 GetVersion() override;
    U32 GetClassID() override;
    void Release() override;
    void SetContext(IHostContext* context) override;

    I32 RegisterEventListener(U32 dwEventID, void* pEvent, U32 lpParam) override;
    U32 UnregisterEventListener(U32 dwEventID, void* pEvent) override;
    I32 RegisterEventProducer(U32 dwEventID, IEventProducer* pEventProducer) override;
    U32 UnregisterEventProducer(U32 dwEventID) override;

private:
    // Every change of either table takes the next stamp; a walk compares stamps to notice what
    // a producer's callback changed under it.
    typedef unsigned long long Stamp;

    struct Listener {
        U32 lpParam;
        Stamp joined;
    };
    typedef std::map<void*, Listener> ListenerSet;

    struct Producer {
        IEventProducer* producer;
        Stamp registered;
    };

    enum class Pass { Attach, Detach };

    // The event ID's listener set, created empty when missing.
    ListenerSet& ObtainListenerSet(U32 dwEventID);
    // The producer to call, or null (none registered, or stored as null).
    IEventProducer* FindProducer(U32 dwEventID) const;
    void RunPass(U32 dwEventID, Pass pass, bool emptyAfterwards);
    void WriteListenerDump() const;
    void WriteProducerDump() const;

    IHostContext* context_ = nullptr;
    std::map<U32, ListenerSet> listeners_;
    std::map<U32, Producer> producers_;
    U32 dumpListeners_ = 0;
    U32 dumpProducers_ = 0;
    Stamp lastStamp_ = 0;
};
