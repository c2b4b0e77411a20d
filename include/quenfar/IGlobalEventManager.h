#pragma once
#include "quenfar/IObject.h"

#include "quenfar/detail/NamesBegin.h"

namespace quenfar {
// Implemented by the client's event producers: told of every listener that joins or leaves the
// event ID the producer is registered under. Results are ignored.
class IEventProducer {
public:
    virtual I32 AddEventListener(void* pEvent, U32 lpParam) = 0;
    virtual I32 RemoveEventListener(void* pEvent) = 0;
};

// Broker between listeners and producers by event ID; it never delivers an event itself.
// One caller at a time; producer callbacks run inside the call that causes them.
class IGlobalEventManager : public ILogicObject {
public:
    // 1 if added, 0 if this sink is already registered under the event ID.
    virtual I32 RegisterEventListener(U32 dwEventID, void* pEvent, U32 lpParam) = 0;
    // Number of registrations removed (0 or 1).
    virtual U32 UnregisterEventListener(U32 dwEventID, void* pEvent) = 0;
    // 1 if stored, 0 if the event ID already has a producer.
    virtual I32 RegisterEventProducer(U32 dwEventID, IEventProducer* pEventProducer) = 0;
    // Number of producers removed (0 or 1).
    virtual U32 UnregisterEventProducer(U32 dwEventID) = 0;
};
} // namespace quenfar

#include "quenfar/detail/NamesEnd.h"
