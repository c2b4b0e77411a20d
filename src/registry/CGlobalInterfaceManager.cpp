#include "registry/CGlobalInterfaceManager.h"

#include "frame/BoundaryGuard.h"
#include "frame/DebugTrace.h"
#include "frame/IObjectImpl.h"
#include "quenfar/ClassIds.h"
#include "quenfar/ILazyGlobalInterfaceSupporter.h"

CGlobalInterfaceManager::CGlobalInterfaceManager() : CGlobalInterfaceManager(kSupplyWaitMs) {}

CGlobalInterfaceManager::CGlobalInterfaceManager(DWORD supplyWaitMs)
    : supplyWaitMs_(supplyWaitMs) {}

CGlobalInterfaceManager* CGlobalInterfaceManager::CreateForTesting(DWORD supplyWaitMs) {
    return new CGlobalInterfaceManager(supplyWaitMs);
}

CGlobalInterfaceManager::~CGlobalInterfaceManager() {
    // Nothing stored is owned: entries are forgotten without a call.
    interfaces_.clear();
}

U32 CGlobalInterfaceManager::GetVersion() {
    return 1;
}
U32 CGlobalInterfaceManager::GetClassID() {
    return quenfar::kGlobalInterfaceManagerClass;
}

void CGlobalInterfaceManager::Release() {
    Guarded("CGlobalInterfaceManager::Release", [this] { EndReleased(this); });
}

void CGlobalInterfaceManager::SetContext(IHostContext* context) {
    context_ = context;
}

void* CGlobalInterfaceManager::FindGlobalInterface(U32 interfaceId) {
    return Guarded("CGlobalInterfaceManager::FindGlobalInterface", static_cast<void*>(nullptr),
                   [&] {
                       SrwLock::Shared lock(lock_);
                       return Lookup(interfaceId);
                   });
}

// The supplier call of the query that found the ID missing first. However it ends, it leaves
// no record behind and wakes the queries that wait for it.
class CGlobalInterfaceManager::SupplyCall {
public:
    SupplyCall(CGlobalInterfaceManager& directory, U32 interfaceId)
        : directory_(directory), interfaceId_(interfaceId) {}
    // The analysis skips destructors: the work is a function of its own.
    ~SupplyCall() { Retire(); }
    SupplyCall(const SupplyCall&) = delete;
    SupplyCall& operator=(const SupplyCall&) = delete;

    // Once the record is in the table of calls.
    void Begin(unsigned call) {
        call_ = call;
        begun_ = true;
    }

    // Keeps the answer and ends the call in one hold of the lock, so a waiter never finds the
    // call ended without the answer in the table.
    void* End(void* supplied) {
        SrwLock::Exclusive lock(directory_.lock_);
        directory_.EndSupplyCall(interfaceId_, call_);
        ended_ = true;
        return supplied != nullptr ? directory_.KeepSupplied(interfaceId_, supplied) : nullptr;
    }

private:
    void Retire() {
        if (!begun_)
            return;
        if (!ended_) {
            SrwLock::Exclusive lock(directory_.lock_);
            directory_.EndSupplyCall(interfaceId_, call_);
        }
        // With the lock given back, so the woken find it free.
        directory_.supplyEnded_.WakeAll();
    }

    CGlobalInterfaceManager& directory_;
    const U32 interfaceId_;
    unsigned call_ = 0;
    bool begun_ = false;
    bool ended_ = false;
};

void* CGlobalInterfaceManager::QueryGlobalInterface(U32 interfaceId) {
    return Guarded("CGlobalInterfaceManager::QueryGlobalInterface", static_cast<void*>(nullptr),
                   [&] { return Query(interfaceId); });
}

void* CGlobalInterfaceManager::Query(U32 interfaceId) {
    {
        SrwLock::Shared lock(lock_);
        if (void* found = Lookup(interfaceId))
            return found;
    }
    ILazyGlobalInterfaceSupporter* const supporter = supporter_.load(std::memory_order_acquire);
    return supporter != nullptr ? Supply(interfaceId, *supporter) : nullptr;
}

void* CGlobalInterfaceManager::Supply(U32 interfaceId, ILazyGlobalInterfaceSupporter& supporter) {
    enum { kAsking, kGaveUp, kNested } role = kAsking;
    unsigned call = 0;
    DWORD asker = 0;
    SupplyCall supplyCall(*this, interfaceId);
    {
        // The shared hold cannot become exclusive: look again, another thread may have stored
        // the ID in between.
        SrwLock::Exclusive lock(lock_);
        if (void* found = Lookup(interfaceId))
            return found;
        const DWORD self = ::GetCurrentThreadId();
        auto inFlight = supplying_.find(interfaceId);
        if (inFlight == supplying_.end()) {
            call = ++nextCall_;
            supplying_.emplace(interfaceId, SupplyInFlight{self, call, 0});
            supplyCall.Begin(call);
        } else if (inFlight->second.thread == self) {
            // Asked from inside its own supplier call: it would wait for itself.
            role = kNested;
        } else {
            call = inFlight->second.call;
            asker = inFlight->second.thread;
            ++inFlight->second.waiters;
            if (AwaitSupplyCall(interfaceId, call))
                return Lookup(interfaceId);
            role = kGaveUp;
        }
    }
    if (role == kGaveUp)
        DebugTrace("Quenfar.dll: QueryGlobalInterface(0x%08x) had no answer from the supplier "
                   "call of thread %lu within %lu ms; asking the supplier itself\n",
                   interfaceId, static_cast<unsigned long>(asker),
                   static_cast<unsigned long>(supplyWaitMs_));
    void* supplied = supporter.GetLazyInterface(interfaceId);
    if (role == kAsking)
        return supplyCall.End(supplied);
    void* kept = nullptr;
    bool ended = false;
    {
        SrwLock::Exclusive lock(lock_);
        // A null answer stores nothing: the next query asks again.
        kept = supplied != nullptr ? KeepSupplied(interfaceId, supplied) : nullptr;
        // The call this query gave up on may never end: an SEH exception raised in the
        // supplier or in what it created passes our frames without unwinding them. Its waiters
        // get this answer, and later queries no longer wait for it.
        ended = role == kGaveUp && EndSupplyCall(interfaceId, call);
    }
    if (ended)
        supplyEnded_.WakeAll();
    return kept;
}

bool CGlobalInterfaceManager::AwaitSupplyCall(U32 interfaceId, unsigned call) {
    const DWORD begun = ::GetTickCount();
    for (;;) {
        auto it = supplying_.find(interfaceId);
        if (it == supplying_.end() || it->second.call != call)
            return true;
        const DWORD waited = ::GetTickCount() - begun;
        if (waited >= supplyWaitMs_)
            return false;
        // Any supplier call's end wakes every waiter; those of other IDs sleep again.
        supplyEnded_.Wait(lock_, supplyWaitMs_ - waited);
    }
}

bool CGlobalInterfaceManager::EndSupplyCall(U32 interfaceId, unsigned call) {
    // Only the call that made the record ends it: a call given up on may end after a later
    // one has begun.
    auto it = supplying_.find(interfaceId);
    if (it == supplying_.end() || it->second.call != call)
        return false;
    supplying_.erase(it);
    return true;
}

void CGlobalInterfaceManager::RegisterGlobalInterface(U32 interfaceId, void* object) {
    Guarded("CGlobalInterfaceManager::RegisterGlobalInterface", [&] {
        SrwLock::Exclusive lock(lock_);
        // A node that cannot be made leaves the table as it was.
        interfaces_[interfaceId] = object;
    });
}

void CGlobalInterfaceManager::UnregisterGlobalInterface(U32 interfaceId) {
    Guarded("CGlobalInterfaceManager::UnregisterGlobalInterface", [&] {
        SrwLock::Exclusive lock(lock_);
        interfaces_.erase(interfaceId);
    });
}

void CGlobalInterfaceManager::SetLazySupporter(ILazyGlobalInterfaceSupporter* supporter) {
    supporter_.store(supporter, std::memory_order_release);
}

void* CGlobalInterfaceManager::Lookup(U32 interfaceId) {
    auto it = interfaces_.find(interfaceId);
    return it != interfaces_.end() ? it->second : nullptr;
}

void* CGlobalInterfaceManager::KeepSupplied(U32 interfaceId, void* supplied) {
    // An entry registered while the supplier worked stays, and every caller gets it. The
    // supplied object is then nobody's: the supplier keeps no reference to what it makes.
    void*& entry = interfaces_[interfaceId];
    if (entry == nullptr)
        entry = supplied;
    return entry;
}

int CGlobalInterfaceManager::WaitersForTesting(U32 interfaceId) {
    SrwLock::Shared lock(lock_);
    auto it = supplying_.find(interfaceId);
    return it != supplying_.end() ? it->second.waiters : -1;
}
