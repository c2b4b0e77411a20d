#include "threadpool/CWorkerTable.h"

PoolLoad CWorkerTable::AssessLoad() {
    CriticalSection::Lock lock(lock_);
    I32 busy = 0;
    for (const auto& entry : threads_)
        busy += CountsAsBusy(entry.second.state) ? 1 : 0;
    return ::AssessLoad(busy, static_cast<I32>(threads_.size()));
}

I32 CWorkerTable::Count() {
    CriticalSection::Lock lock(lock_);
    return static_cast<I32>(threads_.size());
}

bool CWorkerTable::NeverRan(const Record& record) {
    CriticalSection::Lock lock(lock_);
    const auto it = threads_.find(static_cast<I32>(record.threadId));
    return it != threads_.end() && it->second.state == THREAD_STATE_CREATED;
}

bool CWorkerTable::AnyWorking() {
    CriticalSection::Lock lock(lock_);
    for (const auto& entry : threads_)
        if (entry.second.state == THREAD_STATE_WORKING)
            return true;
    return false;
}

size_t CWorkerTable::WaitOutManager() {
    CriticalSection::Lock lock(lock_);
    return threads_.size();
}

void CWorkerTable::Clear() {
    Records cleared;
    {
        CriticalSection::Lock lock(lock_);
        cleared.swap(threads_);
    }
}
