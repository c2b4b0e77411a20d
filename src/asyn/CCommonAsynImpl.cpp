#include "asyn/CCommonAsynImpl.h"

#include "frame/BoundaryGuard.h"
#include "frame/BoundedFormat.h"
#include "frame/DebugTrace.h"
#include "frame/HostServices.h"

#include <cstdint>

namespace {
const U32 kIntervalPeriod = 50;
} // namespace

CCommonAsynImpl::CCommonAsynImpl() {
    OpenLogSwitch("CommonAsyn");
    SetLogPrefix("CCommonAsynImpl ----");
}

CCommonAsynImpl::~CCommonAsynImpl() {
    // Discarded messages reach no handler: the client is taking the service away.
    table_.clear();
    ReleaseInterObject();
}

void CCommonAsynImpl::Release() {
    Guarded("CCommonAsynImpl::Release", [this] {
        // Called from a handler, a tick runs further up the stack and still reads the service.
        const char here = 0;
        if (TickStillRuns(&here)) {
            released_ = true;
            return;
        }
        EndReleased(this);
    });
}

void CCommonAsynImpl::SetReservedValue(U32 value) {
    reserved_ = value;
}

I32 CCommonAsynImpl::ReservedQuery(U32) {
    return 0;
}

U32 CCommonAsynImpl::StartAsynMessage(IAsynEvent* pHandler, U32 param1, U32 param2) {
    return Guarded("CCommonAsynImpl::StartAsynMessage", U32(0), [&]() -> U32 {
        EnsureIntervalObject();
        LogTrace("StartAsynMessage");
        if (pHandler == nullptr) {
            LogError("StartAsynMessage pHandler == NULL");
            return 0;
        }
        const U32 unID = GetEmptyID();
        AddAsynMessage(unID, pHandler, param1, param2);
        return unID;
    });
}

U32 CCommonAsynImpl::GetEmptyID() {
    // After the 32-bit wrap-around an ID may still be pending; it is passed over, as is 0.
    U32 unID = lastId_;
    do {
        ++unID;
        if (unID == 0)
            unID = 1;
    } while (IsPending(unID));
    lastId_ = unID;
    LogTrace("GetEmptyID unID = %u", unID);
    return unID;
}

bool CCommonAsynImpl::IsPending(U32 unID) const {
    // Until the IDs wrap around every new ID lies above the table, so no lookup is needed.
    if (table_.empty() || unID > table_.rbegin()->first)
        return false;
    return table_.count(unID) != 0;
}

I32 CCommonAsynImpl::AddAsynMessage(U32 unID, IAsynEvent* pHandler, U32 param1, U32 param2) {
    LogTrace("AddAsynMessage unID = %u, Handler = 0x%08x", unID, PointerValue(pHandler));
    // Both nodes are made aside before either joins its table, so memory running out leaves
    // no message that the tick would not know how to treat.
    std::map<U32, AsynEntry> entry;
    entry.emplace(unID, AsynEntry{pHandler, param1, param2});
    std::set<U32> started;
    if (tick_ != nullptr)
        started.insert(unID);
    table_.insert(table_.end(), entry.extract(entry.begin()));
    if (!started.empty())
        startedInTick_.insert(started.extract(started.begin()));
    return 1;
}

I32 CCommonAsynImpl::RemoveMessageByID(U32 unID) {
    return Guarded("CCommonAsynImpl::RemoveMessageByID", I32(0), [&]() -> I32 {
        LogTrace("Begin RemoveMessageByID unID = %u", unID);
        auto found = table_.find(unID);
        if (found != table_.end()) {
            LogTrace("Remove unID = %u", unID);
            table_.erase(found);
        }
        LogTrace("End RemoveMessageByID unID = %u", unID);
        return 1;
    });
}

I32 CCommonAsynImpl::RemoveMessageByEventObject(IAsynEvent* pHandler) {
    return Guarded("CCommonAsynImpl::RemoveMessageByEventObject", I32(0), [&]() -> I32 {
        LogTrace("Begin RemoveMessageByEventObjectpHandler = 0x%08x,", PointerValue(pHandler));
        for (auto it = table_.begin(); it != table_.end();) {
            if (it->second.handler != pHandler) {
                ++it;
                continue;
            }
            LogTrace("remove unID = %u", it->first);
            it = table_.erase(it);
        }
        LogTrace("End RemoveMessageByEventObject pHandler = 0x%08x,", PointerValue(pHandler));
        return 1;
    });
}

I32 CCommonAsynImpl::OnInterval(U32) {
    return Guarded("CCommonAsynImpl::OnInterval", I32(0), [this]() -> I32 {
        DispatchPending();
        // Released by a handler: the tick has unwound now, so the service goes, and the
        // interval object with it, before this tick ends. A tick brought inside a running one
        // leaves that to the running one.
        if (released_ && tick_ == nullptr)
            EndReleased(this);
        return 1;
    });
}

I32 CCommonAsynImpl::EnsureIntervalObject() {
    if (interval_) {
        LogTrace("interval object has created");
        return 1;
    }
    IIntervalObject* object = nullptr;
    const IntervalSource source = CreateIntervalObject(object);
    if (source != IntervalSource::kMade) {
        // Stored messages wait; the next StartAsynMessage tries again.
        LogError("create interval failed");
        // The log line goes to the client's log service, which is often missing too.
        DebugTraceOnce(noTimerWritten_,
                       "Quenfar.dll: CCommonAsynImpl::StartAsynMessage of service 0x%08x got %s; "
                       "its messages wait, undelivered, until a later call gets one\n",
                       PointerValue(static_cast<ICommonAsynImpl*>(this)),
                       source == IntervalSource::kNoFactory
                           ? "no object factory (dorvane.dll's GetFactory(5))"
                           : "no interval object from the factory (Brenlow.dll, class 0x4001002)");
        return 1;
    }
    LogTrace("create interval object");
    object->Start(kIntervalPeriod, static_cast<IIntervalEvent2*>(this), 0,
                  static_cast<ICommonAsynImpl*>(this));
    return 1;
}

CCommonAsynImpl::IntervalSource CCommonAsynImpl::CreateIntervalObject(IIntervalObject*& object) {
    IObjectFactory* factory = GetObjectFactory();
    if (factory == nullptr)
        return IntervalSource::kNoFactory;
    ILogicObject* created = factory->CreateModuleObject(
        static_cast<ICommonAsynImpl*>(this), g_intervalClass.module, g_intervalClass.classId);
    if (created == nullptr)
        return IntervalSource::kNoObject;
    object = static_cast<IIntervalObject*>(created);
    interval_.Attach(object);
    return IntervalSource::kMade;
}

void CCommonAsynImpl::DispatchPending() {
    // However the tick ends, the next one finds the service ready to dispatch again: after an
    // SEH exception, by settling what the lost tick left.
    TickScope tick(*this);
    // A handler that pumps messages may bring the next tick inside this one; the entry being
    // delivered is still in the table then, so that tick leaves everything to this one.
    if (!tick.Owns() || released_ || table_.empty())
        return;
    // The tick ends at the largest ID pending now: a handler that starts a message on every
    // delivery would otherwise keep the client's thread here for ever.
    const U32 lastPending = table_.rbegin()->first;
    auto current = table_.begin();
    while (current != table_.end() && current->first <= lastPending) {
        const U32 unID = current->first;
        const AsynEntry entry = current->second;
        LogTrace("Find Handler = 0x%08x, call OnAsyn", PointerValue(entry.handler));
        delivering_ = unID;
        entry.handler->OnAsyn(entry.param1, entry.param2);
        delivering_ = 0;
        // Released by the handler: nothing more is delivered, the table goes with the service.
        if (released_)
            return;
        RemoveDelivered(unID);
        current = table_.upper_bound(unID);
        // After the wrap-around a message started during this tick can sit below the bound.
        while (!startedInTick_.empty() && current != table_.end() &&
               current->first <= lastPending && startedInTick_.count(current->first) != 0)
            ++current;
    }
}

void CCommonAsynImpl::RemoveDelivered(U32 unID) {
    LogTrace("remove unID = %u", unID);
    // The handler may have removed its own entry, or (after the wrap-around) its ID may now
    // carry a message started during this tick, which is not this delivery's to drop.
    auto found = table_.find(unID);
    if (found != table_.end() && startedInTick_.count(unID) == 0)
        table_.erase(found);
}

// A running tick's scope lies in a caller's frame, at a higher address than anything called
// from inside the tick (the stack grows down), and the exception registration it began under
// is still in the thread's chain. A scope at or below here is one that an SEH exception left
// behind; so is one whose registration is gone: the exception unwound it on its way to a
// handler outside the tick, so the tick counts as lost from any depth. Only when that handler
// is the registration itself, and its frame calls in again from deeper down before it returns,
// is the lost tick taken for a running one, until a call from its own depth or above.
// On another fiber the stack and the chain are that fiber's: the tick waits on its own fiber
// for the handler to switch back, so it still runs.
bool CCommonAsynImpl::TickStillRuns(const void* here) const {
    if (tick_ == nullptr)
        return false;
    if (tickFiber_.IsAnotherFiberNow())
        return true;
    return reinterpret_cast<std::uintptr_t>(here) < reinterpret_cast<std::uintptr_t>(tick_) &&
           tickChain_.MayStillBeRegistered();
}

// What a lost tick leaves: the message it was delivering has been delivered, and those
// started meanwhile are due now. A service released in it is destroyed by the tick that
// finds it.
void CCommonAsynImpl::SettleLostTick() {
    if (delivering_ != 0 && !released_)
        RemoveDelivered(delivering_);
    delivering_ = 0;
    startedInTick_.clear();
    tick_ = nullptr;
}

CCommonAsynImpl::TickScope::TickScope(CCommonAsynImpl& service) : service_(service) {
    if (service_.TickStillRuns(this))
        return;
    if (service_.tick_ != nullptr)
        service_.SettleLostTick();
    service_.tick_ = this;
    service_.tickChain_ = ExceptionChainMark::OfThisThread();
    service_.tickFiber_ = FiberMark::OfThisThread();
    owns_ = true;
}

CCommonAsynImpl::TickScope::~TickScope() {
    if (!owns_)
        return;
    service_.startedInTick_.clear();
    service_.tick_ = nullptr;
}

void CCommonAsynImpl::ReleaseInterObject() {
    LogTrace("begin ReleaseInterObject");
    if (interval_) {
        LogTrace("stop interval");
        interval_.Reset();
    }
    LogTrace("end ReleaseInterObject");
}
