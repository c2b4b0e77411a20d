#include "registry/CGlobalEventManager.h"

#include "frame/BoundaryGuard.h"
#include "frame/BoundedFormat.h"
#include "frame/DebugIniPath.h"
#include "frame/DebugTrace.h"
#include "frame/IObjectImpl.h"
#include "quenfar/ClassIds.h"

#include <windows.h>

namespace {
const char kDumpSection[] = "Quenfar.dll";

// Any non-zero value switches a dump on, negative ones and 2 included.
U32 ReadDumpSwitch(const char* key) {
    return ::GetPrivateProfileIntA(kDumpSection, key, 0, GetDebugIniPath()) != 0 ? 1 : 0;
}
} // namespace

CGlobalEventManager::CGlobalEventManager()
    : dumpListeners_(ReadDumpSwitch("DumpUnregisteredEventListener")),
      dumpProducers_(ReadDumpSwitch("DumpUnregisteredEventProducer")) {}

CGlobalEventManager::~CGlobalEventManager() {
    // The dumps show what the owners never removed, before destruction removes anything.
    if (dumpListeners_ != 0)
        WriteListenerDump();
    if (dumpProducers_ != 0)
        WriteProducerDump();

    // Step by event ID rather than by iterator: a producer told of a leaving listener may
    // register under another event ID, and that one is detached in its turn.
    auto event = listeners_.begin();
    while (event != listeners_.end()) {
        const U32 dwEventID = event->first;
        RunPass(dwEventID, Pass::Detach, true);
        event = listeners_.upper_bound(dwEventID);
    }
    listeners_.clear();
    producers_.clear();
}

U32 CGlobalEventManager::GetVersion() {
    return 1;
}
U32 CGlobalEventManager::GetClassID() {
    return quenfar::kGlobalEventManagerClass;
}
void CGlobalEventManager::Release() {
    Guarded("CGlobalEventManager::Release", [this] { EndReleased(this); });
}
void CGlobalEventManager::SetContext(IHostContext* context) {
    context_ = context;
}

// Every allocation of an operation comes before anything is told of its change: when memory
// runs out, the tables are as they were (an empty listener set aside, which takes nothing to
// be there) and no producer has heard of it.

I32 CGlobalEventManager::RegisterEventListener(U32 dwEventID, void* pEvent, U32 lpParam) {
    return Guarded("CGlobalEventManager::RegisterEventListener", I32(0), [&]() -> I32 {
        ListenerSet& set = ObtainListenerSet(dwEventID);
        // A sink already there keeps its first parameter.
        if (!set.emplace(pEvent, Listener{lpParam, lastStamp_ + 1}).second)
            return 0;
        ++lastStamp_;
        // The listener is in the table before its producer hears of it.
        IEventProducer* producer = FindProducer(dwEventID);
        if (producer != nullptr)
            producer->AddEventListener(pEvent, lpParam);
        return 1;
    });
}

U32 CGlobalEventManager::UnregisterEventListener(U32 dwEventID, void* pEvent) {
    return Guarded("CGlobalEventManager::UnregisterEventListener", U32(0), [&]() -> U32 {
        IEventProducer* producer = FindProducer(dwEventID);
        ObtainListenerSet(dwEventID);
        // The producer hears of the leave while the listener is still registered, and also for
        // a sink that never was.
        if (producer != nullptr)
            producer->RemoveEventListener(pEvent);
        // Looked up again: the callback may have changed the set.
        auto event = listeners_.find(dwEventID);
        if (event == listeners_.end() || event->second.erase(pEvent) == 0)
            return 0;
        ++lastStamp_;
        return 1;
    });
}

I32 CGlobalEventManager::RegisterEventProducer(U32 dwEventID, IEventProducer* pEventProducer) {
    return Guarded("CGlobalEventManager::RegisterEventProducer", I32(0), [&]() -> I32 {
        if (producers_.count(dwEventID) != 0)
            return 0;
        // The attach pass needs the listener set: made first, so a producer is never stored
        // by a call that then fails.
        ObtainListenerSet(dwEventID);
        // A null producer is stored like any other and counts as present; it is never called.
        producers_.emplace(dwEventID, Producer{pEventProducer, lastStamp_ + 1});
        ++lastStamp_;
        RunPass(dwEventID, Pass::Attach, false);
        return 1;
    });
}

U32 CGlobalEventManager::UnregisterEventProducer(U32 dwEventID) {
    return Guarded("CGlobalEventManager::UnregisterEventProducer", U32(0), [&]() -> U32 {
        auto found = producers_.find(dwEventID);
        const bool present = found != producers_.end();
        const Stamp registered = present ? found->second.registered : 0;
        RunPass(dwEventID, Pass::Detach, false);
        if (!present)
            return 0;
        // Only the registration that was detached is removed: if a callback already
        // unregistered it, a producer registered since then stays.
        found = producers_.find(dwEventID);
        if (found == producers_.end() || found->second.registered != registered)
            return 0;
        producers_.erase(found);
        ++lastStamp_;
        return 1;
    });
}

CGlobalEventManager::ListenerSet& CGlobalEventManager::ObtainListenerSet(U32 dwEventID) {
    // The set stays, even empty, until the manager dies; walks rely on that.
    return listeners_[dwEventID];
}

IEventProducer* CGlobalEventManager::FindProducer(U32 dwEventID) const {
    auto found = producers_.find(dwEventID);
    return found != producers_.end() ? found->second.producer : nullptr;
}

void CGlobalEventManager::RunPass(U32 dwEventID, Pass pass, bool emptyAfterwards) {
    ListenerSet& set = ObtainListenerSet(dwEventID);
    auto found = producers_.find(dwEventID);
    if (found != producers_.end() && found->second.producer != nullptr) {
        // The producer may call back into the manager from every call of this walk: remove the
        // listener being visited, add listeners, unregister itself. So the walk never trusts
        // an iterator across a call that changed anything, and it serves exactly the listeners
        // present when it began and still present at their turn. Listeners that join during
        // the walk are left out: their own registration told the producer already.
        const Producer producer = found->second;
        const Stamp begun = lastStamp_;
        auto entry = set.begin();
        while (entry != set.end()) {
            if (entry->second.joined > begun) {
                ++entry;
                continue;
            }
            void* const pEvent = entry->first;
            const Stamp before = lastStamp_;
            if (pass == Pass::Attach)
                producer.producer->AddEventListener(pEvent, entry->second.lpParam);
            else
                producer.producer->RemoveEventListener(pEvent);
            if (lastStamp_ == before) {
                ++entry;
                continue;
            }
            // Something changed: stop if this producer's registration is gone, else go on
            // from the sink just visited, whether or not it is still there.
            auto now = producers_.find(dwEventID);
            if (now == producers_.end() || now->second.registered != producer.registered)
                break;
            entry = set.upper_bound(pEvent);
        }
    }
    if (emptyAfterwards)
        set.clear();
}

void CGlobalEventManager::WriteListenerDump() const {
    DebugTrace("--- Dump Unregistered Event Listener begin.");
    for (const auto& event : listeners_)
        for (const auto& listener : event.second)
            DebugTrace("dwEventID=0x%08x, pEvent=0x%08x, lpParam=0x%08x", event.first,
                       PointerValue(listener.first), listener.second.lpParam);
    DebugTrace("--- Dump Unregistered Event Listener end.");
}

void CGlobalEventManager::WriteProducerDump() const {
    DebugTrace("--- Dump Unregistered Event Producer begin.");
    for (const auto& event : producers_)
        DebugTrace("dwEventID=0x%08x, pEventProducer=0x%08x", event.first,
                   PointerValue(event.second.producer));
    DebugTrace("--- Dump Unregistered Event Producer end.");
}
