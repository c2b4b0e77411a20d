#include "threadpool/CThreadPoolCallBack.h"
#include "threadpool/PoolMemory.h"

#include <algorithm>
#include <cstdint>

namespace {
// Lives from module load to module unload.
CThreadPoolCallBack g_registry;
} // namespace

CThreadPoolCallBack& CThreadPoolCallBack::Instance() {
    return g_registry;
}

CThreadPoolCallBack::~CThreadPoolCallBack() {
    // At module unload: no pool is left.
    for (Registration*& bucket : buckets_)
        while (Registration* registration = bucket) {
            bucket = registration->next;
            PoolMemory::Free(registration->holds);
            PoolMemory::Free(registration);
        }
}

CThreadPoolCallBack::Registration** CThreadPoolCallBack::Find(IThreadWorker* worker) const {
    Registration** link = &buckets_[(reinterpret_cast<std::uintptr_t>(worker) >> 3) % kBuckets];
    while (*link != nullptr && (*link)->worker != worker)
        link = &(*link)->next;
    return link;
}

void CThreadPoolCallBack::Remove(Registration** link) {
    Registration* gone = *link;
    *link = gone->next;
    --size_;
    PoolMemory::Free(gone->holds);
    PoolMemory::Free(gone);
}

CThreadPoolCallBack::Hold CThreadPoolCallBack::Acquire(IThreadWorker* worker,
                                                       IThreadWorkerCallBack* callback) {
    if (worker == nullptr || callback == nullptr)
        return 0;
    CriticalSection::Lock lock(lock_);
    // Numbered so that a hold given back late never takes a newer one's place.
    Hold hold = lastHold_ + 1;
    if (hold == 0 || hold == kNoRoom)
        hold = 1;
    Registration** link = Find(worker);
    Registration* registration = *link;
    if (registration == nullptr) {
        // Made whole before it is filed: a failed allocation leaves the table as it was.
        registration = static_cast<Registration*>(PoolMemory::Allocate(sizeof(Registration)));
        Hold* holds = static_cast<Hold*>(PoolMemory::Allocate(sizeof(Hold)));
        if (registration == nullptr || holds == nullptr) {
            PoolMemory::Free(registration);
            PoolMemory::Free(holds);
            return kNoRoom;
        }
        *registration = Registration{worker, callback, holds, 1, 1, nullptr};
        holds[0] = hold;
        *link = registration;
        ++size_;
    } else if (registration->callback != callback) {
        return 0;
    } else {
        if (registration->count == registration->capacity) {
            const size_t capacity = registration->capacity * 2;
            Hold* grown = static_cast<Hold*>(
                PoolMemory::Reallocate(registration->holds, capacity * sizeof(Hold)));
            if (grown == nullptr)
                return kNoRoom;
            registration->holds = grown;
            registration->capacity = capacity;
        }
        registration->holds[registration->count++] = hold;
    }
    lastHold_ = hold;
    return hold;
}

void CThreadPoolCallBack::Withdraw(IThreadWorker* worker, Hold hold) {
    if (worker == nullptr || hold == 0 || hold == kNoRoom)
        return;
    CriticalSection::Lock lock(lock_);
    Registration** link = Find(worker);
    Registration* registration = *link;
    if (registration == nullptr)
        return;
    Hold* const end = registration->holds + registration->count;
    Hold* const found = std::find(registration->holds, end, hold);
    if (found == end)
        return;
    // In the order they were taken, as a vector's erase keeps them.
    std::copy(found + 1, end, found);
    if (--registration->count == 0)
        Remove(link);
}

void CThreadPoolCallBack::Unregister(IThreadWorker* worker, IThreadWorkerCallBack* callback) {
    if (worker == nullptr || callback == nullptr)
        return;
    CriticalSection::Lock lock(lock_);
    Registration** link = Find(worker);
    if (*link != nullptr && (*link)->callback == callback)
        Remove(link);
}

bool CThreadPoolCallBack::IsRegistered(IThreadWorker* worker,
                                       IThreadWorkerCallBack* callback) const {
    if (callback == nullptr)
        return false;
    CriticalSection::Lock lock(lock_);
    const Registration* registration = *Find(worker);
    return registration != nullptr && registration->callback == callback;
}

size_t CThreadPoolCallBack::SizeForTesting() const {
    CriticalSection::Lock lock(lock_);
    return size_;
}

IThreadWorkerCallBack* CThreadPoolCallBack::HeldBy(IThreadWorker* worker, Hold hold) const {
    if (hold == 0 || hold == kNoRoom)
        return nullptr;
    CriticalSection::Lock lock(lock_);
    const Registration* registration = *Find(worker);
    if (registration == nullptr)
        return nullptr;
    const Hold* const holds = registration->holds;
    const Hold* const end = holds + registration->count;
    return std::find(holds, end, hold) != end ? registration->callback : nullptr;
}

// A worker's registration changes only on the owner thread of its pool, where its deliveries
// run too, so it still holds when the callback is called.
void CThreadPoolCallBack::DeliverBegin(IThreadWorker* worker, Hold hold) {
    if (IThreadWorkerCallBack* callback = HeldBy(worker, hold))
        callback->OnWorkerBegin(worker, callback);
}

void CThreadPoolCallBack::DeliverEnd(IThreadWorker* worker, Hold hold) {
    IThreadWorkerCallBack* callback = HeldBy(worker, hold);
    if (callback == nullptr)
        return;
    callback->OnWorkerEnd(worker, callback);
    // Looked up afresh: the callback may have changed the table meanwhile.
    Withdraw(worker, hold);
}

void CThreadPoolCallBack::DeliverNotice(const NoticeRecord& notice) {
    if (IsRegistered(notice.worker, notice.callback))
        notice.callback->OnWorkerNotify(notice.worker, notice.callback, notice.value1,
                                        notice.value2);
}
