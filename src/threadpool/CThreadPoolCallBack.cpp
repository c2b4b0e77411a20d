#include "threadpool/CThreadPoolCallBack.h"

#include <algorithm>
#include <utility>

namespace {
// Lives from module load to module unload.
CThreadPoolCallBack g_registry;
} // namespace

CThreadPoolCallBack& CThreadPoolCallBack::Instance() {
    return g_registry;
}

CThreadPoolCallBack::Hold CThreadPoolCallBack::Acquire(IThreadWorker* worker,
                                                       IThreadWorkerCallBack* callback) {
    if (worker == nullptr || callback == nullptr)
        return 0;
    CriticalSection::Lock lock(lock_);
    // Numbered so that a hold given back late never takes a newer one's place.
    const Hold hold = lastHold_ + 1 != 0 ? lastHold_ + 1 : 1;
    Table::iterator it = table_.find(worker);
    if (it == table_.end()) {
        // Made whole before it is filed: a failed allocation leaves the table as it was.
        Registration made{callback, std::vector<Hold>(1, hold)};
        table_.emplace(worker, std::move(made));
    } else if (it->second.callback != callback) {
        return 0;
    } else {
        it->second.holds.push_back(hold);
    }
    lastHold_ = hold;
    return hold;
}

void CThreadPoolCallBack::Withdraw(IThreadWorker* worker, Hold hold) {
    if (worker == nullptr || hold == 0)
        return;
    CriticalSection::Lock lock(lock_);
    Table::iterator it = table_.find(worker);
    if (it == table_.end())
        return;
    std::vector<Hold>& holds = it->second.holds;
    std::vector<Hold>::iterator found = std::find(holds.begin(), holds.end(), hold);
    if (found == holds.end())
        return;
    holds.erase(found);
    if (holds.empty())
        table_.erase(it);
}

void CThreadPoolCallBack::Unregister(IThreadWorker* worker, IThreadWorkerCallBack* callback) {
    if (worker == nullptr || callback == nullptr)
        return;
    CriticalSection::Lock lock(lock_);
    Table::iterator it = table_.find(worker);
    if (it != table_.end() && it->second.callback == callback)
        table_.erase(it);
}

bool CThreadPoolCallBack::IsRegistered(IThreadWorker* worker,
                                       IThreadWorkerCallBack* callback) const {
    if (callback == nullptr)
        return false;
    CriticalSection::Lock lock(lock_);
    Table::const_iterator it = table_.find(worker);
    return it != table_.end() && it->second.callback == callback;
}

size_t CThreadPoolCallBack::SizeForTesting() const {
    CriticalSection::Lock lock(lock_);
    return table_.size();
}

IThreadWorkerCallBack* CThreadPoolCallBack::HeldBy(IThreadWorker* worker, Hold hold) const {
    if (hold == 0)
        return nullptr;
    CriticalSection::Lock lock(lock_);
    Table::const_iterator it = table_.find(worker);
    if (it == table_.end())
        return nullptr;
    const std::vector<Hold>& holds = it->second.holds;
    return std::find(holds.begin(), holds.end(), hold) != holds.end() ? it->second.callback
                                                                      : nullptr;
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
