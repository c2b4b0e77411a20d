#include "threadpool/CWorkerTable.h"

#include <utility>

void CWorkerTable::Prepare(size_t records) {
    std::multimap<I32, Record> made;
    {
        CriticalSection::Lock lock(lock_);
        records = spare_.size() < records ? records - spare_.size() : 0;
    }
    for (size_t i = 0; i < records; ++i)
        made.emplace(0, Record());
    CriticalSection::Lock lock(lock_);
    spare_.merge(made);
}

CWorkerTable::Records::node_type CWorkerTable::TakeSpare() {
    CriticalSection::Lock lock(lock_);
    return spare_.empty() ? Records::node_type() : spare_.extract(spare_.begin());
}

void CWorkerTable::Recycle(Records::node_type node) {
    if (node.empty())
        return;
    Record& record = node.mapped();
    record.handle.Reset();
    record.start.reset();
    record.threadId = 0;
    record.state = THREAD_STATE_CREATED;
    node.key() = 0;
    spare_.insert(std::move(node));
}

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
