#pragma once
#include "quenfar/HostInterfaces.h"

#include "quenfar/detail/NamesBegin.h"

namespace quenfar {
// A handler of deferred calls, supplied by the client. The service calls only OnAsyn.
class IAsynEvent : public IEvent {
public:
    virtual I32 OnAsyn(U32 param1, U32 param2) = 0;
};

// Defers a call to a handler until the next tick of the service's interval timer.
class ICommonAsynImpl : public ILogicObject {
public:
    virtual void SetReservedValue(U32 value) = 0;
    virtual I32 ReservedQuery(U32 value) = 0;
    // The new message ID, or 0 for a null handler.
    virtual U32 StartAsynMessage(IAsynEvent* pHandler, U32 param1, U32 param2) = 0;
    virtual I32 RemoveMessageByID(U32 unID) = 0;
    virtual I32 RemoveMessageByEventObject(IAsynEvent* pHandler) = 0;
};
} // namespace quenfar

#include "quenfar/detail/NamesEnd.h"
