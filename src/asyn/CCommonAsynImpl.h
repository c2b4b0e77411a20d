#pragma once
#include "asyn/AsynEntry.h"
#include "asyn/ExceptionChainMark.h"
#include "asyn/FiberMark.h"
#include "asyn/IEventImpl.h"
#include "asyn/IntervalObjectHolder.h"
#include "frame/ILogicObjectImpl.h"
#include "quenfar/ClassIds.h"
#include "quenfar/ICommonAsynImpl.h"

#include <map>
#include <set>

// Deferred calls to the client's handlers, delivered in ID order on the ticks of an interval
// object from the client's factory. Everything, ticks included, runs on the client's thread.
class CCommonAsynImpl
    : public ILogicObjectImpl<quenfar::kCommonAsynClass, 1, CCommonAsynImpl, ICommonAsynImpl>,
      public IEventImpl<IIntervalEvent2, 1> {
public:
    static constexpr char kClassName[] = "CCommonAsynImpl";

    CCommonAsynImpl();
    ~CCommonAsynImpl() override;

    // Inside a tick the service is only marked released: the tick still reads it as it
    // unwinds, and destroys it then.
    void Release() override;

    void SetReservedValue(U32 value) override;
    I32 ReservedQuery(U32 value) override;
    U32 StartAsynMessage(IAsynEvent* pHandler, U32 param1, U32 param2) override;
    I32 RemoveMessageByID(U32 unID) override;
    I32 RemoveMessageByEventObject(IAsynEvent* pHandler) override;

    I32 OnInterval(U32 tick) override;

    // Test seam: lets a test reach the 32-bit wrap-around without four billion messages.
    void SetLastIdForTesting(U32 lastId) { lastId_ = lastId; }

private:
    // Marks one tick from its start to its end, on every way out but an SEH exception, which
    // passes the module's frames without unwinding them; the mark of such a lost tick is
    // known for one by the exception chain or the stack (TickStillRuns), on the fiber it began
    // on. A tick brought inside a running one owns nothing.
    class TickScope {
    public:
        explicit TickScope(CCommonAsynImpl& service);
        ~TickScope();
        TickScope(const TickScope&) = delete;
        TickScope& operator=(const TickScope&) = delete;

        bool Owns() const { return owns_; }

    private:
        CCommonAsynImpl& service_;
        bool owns_ = false;
    };

    U32 GetEmptyID();
    I32 AddAsynMessage(U32 unID, IAsynEvent* pHandler, U32 param1, U32 param2);
    bool IsPending(U32 unID) const;
    // What the client's modules gave for the interval object.
    enum class IntervalSource { kMade, kNoFactory, kNoObject };

    I32 EnsureIntervalObject();
    IntervalSource CreateIntervalObject(IIntervalObject*& object);
    void DispatchPending();
    void RemoveDelivered(U32 unID);
    bool TickStillRuns(const void* here) const;
    void SettleLostTick();
    void ReleaseInterObject();

    std::map<U32, AsynEntry> table_;
    U32 lastId_ = 0;
    U32 reserved_ = 0;
    IntervalObjectHolder interval_;
    // The scope of the tick now delivering, on the client's stack; null between ticks.
    const TickScope* tick_ = nullptr;
    // The thread's innermost exception registration as that tick began, outside the tick.
    ExceptionChainMark tickChain_;
    // The fiber that tick began on: the only one whose stack and chain say anything of it.
    FiberMark tickFiber_;
    // The message whose handler runs now; 0 between deliveries.
    U32 delivering_ = 0;
    // While a tick runs: messages started by its handlers wait for the next tick.
    std::set<U32> startedInTick_;
    // Released by the client during a tick.
    bool released_ = false;
    // The debugger has been told that this service got no timer.
    bool noTimerWritten_ = false;
};
