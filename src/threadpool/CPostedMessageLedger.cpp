#include "threadpool/CPostedMessageLedger.h"

namespace {
CPostedMessageLedger g_ledger;
} // namespace

CPostedMessageLedger& CPostedMessageLedger::Instance() { return g_ledger; }

// Room for a busy pool's messages from the start, so a burst does not rehash under the lock.
CPostedMessageLedger::CPostedMessageLedger() { outstanding_.reserve(4096); }

void CPostedMessageLedger::Add(UINT message, WPARAM wParam, LPARAM lParam) {
    CriticalSection::Lock lock(lock_);
    ++outstanding_[Key{message, wParam, lParam}];
}

bool CPostedMessageLedger::Take(UINT message, WPARAM wParam, LPARAM lParam) {
    CriticalSection::Lock lock(lock_);
    auto it = outstanding_.find(Key{message, wParam, lParam});
    if (it == outstanding_.end())
        return false;
    if (--it->second == 0)
        outstanding_.erase(it);
    return true;
}

size_t CPostedMessageLedger::Outstanding() const {
    CriticalSection::Lock lock(lock_);
    size_t total = 0;
    for (const auto& entry : outstanding_)
        total += entry.second;
    return total;
}
