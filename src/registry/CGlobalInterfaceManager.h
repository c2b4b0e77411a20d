#pragma once
#include "quenfar/IGlobalInterfaceManager.h"
#include "win32/ConditionVariable.h"
#include "win32/SrwLock.h"
#include "win32/ThreadSafety.h"

#include <windows.h>

#include <atomic>
#include <map>

// The client's directory of shared interfaces. One reader-writer lock guards the table and the
// record of supplier calls under way: lookups share it, every change holds it alone. The lazy
// supplier is always called with the lock given back.
//
// The supplier is asked once per missing ID at a time: a query that finds another thread's
// supplier call of the same ID under way waits for its answer (bounded, so two suppliers that
// need each other's IDs cannot hang the client) and hands out what the table keeps.
class CGlobalInterfaceManager : public IGlobalInterfaceManager {
public:
    CGlobalInterfaceManager();
    virtual ~CGlobalInterfaceManager();

    // How long a query waits for another thread's supplier call of the same ID.
    static constexpr DWORD kSupplyWaitMs = 5000;

    // Test seam: a directory whose queries wait at most supplyWaitMs for another thread's
    // supplier call. Not reachable through the module's export.
    static CGlobalInterfaceManager* CreateForTesting(DWORD supplyWaitMs);

    U32 GetVersion() override;
    U32 GetClassID() override;
    void Release() override;
    void SetContext(IHostContext* context) override;

    void* QueryGlobalInterface(U32 interfaceId) override;
    void RegisterGlobalInterface(U32 interfaceId, void* object) override;
    void UnregisterGlobalInterface(U32 interfaceId) override;
    void SetLazySupporter(ILazyGlobalInterfaceSupporter* supporter) override;
    void* FindGlobalInterface(U32 interfaceId) override;

    // Queries that came to wait for the supplier call in flight for the ID; -1 when none is.
    int WaitersForTesting(U32 interfaceId);

private:
    // A supplier call under way for one ID: the thread that makes it, and the call's number,
    // which tells it from a later call of the same ID.
    struct SupplyInFlight {
        DWORD thread;
        unsigned call;
        int waiters;
    };
    class SupplyCall;

    explicit CGlobalInterfaceManager(DWORD supplyWaitMs);

    void* Query(U32 interfaceId);
    // A miss: the supplier's call, or the wait for another thread's. Apart from the hit, whose
    // path then keeps no local whose address is taken (and no stack cookie to check).
    void* Supply(U32 interfaceId, ILazyGlobalInterfaceSupporter& supporter);
    // Null for a missing ID and for an entry registered as null.
    void* Lookup(U32 interfaceId) REQUIRES_SHARED(lock_);
    // True once the call is no longer the ID's record, false when the bound ran out first.
    bool AwaitSupplyCall(U32 interfaceId, unsigned call) REQUIRES(lock_);
    // What the table keeps after the store.
    void* KeepSupplied(U32 interfaceId, void* supplied) REQUIRES(lock_);
    // Removes the record of the call if it is still the ID's; answers whether it was.
    bool EndSupplyCall(U32 interfaceId, unsigned call) REQUIRES(lock_);

    IHostContext* context_ = nullptr;
    const DWORD supplyWaitMs_;
    // Hooked and unhooked by the supplier while other threads may be querying.
    std::atomic<ILazyGlobalInterfaceSupporter*> supporter_{nullptr};
    std::map<U32, void*> interfaces_ GUARDED_BY(lock_);
    // Every lookup writes the lock's word. On a cache line of its own, those writes do not take
    // the table's header and the object's other fields from the other readers' caches.
    struct Padding {
        // A constructor of its own: bytes nobody reads are the point, not a forgotten field.
        Padding() noexcept {}
        char bytes[64];
    };
    Padding beforeLock_;
    SrwLock lock_;
    Padding afterLock_;
    std::map<U32, SupplyInFlight> supplying_ GUARDED_BY(lock_);
    unsigned nextCall_ GUARDED_BY(lock_) = 0;
    // Woken whenever a supplier call ends; its waiters hold lock_ exclusive.
    ConditionVariable supplyEnded_;
};
