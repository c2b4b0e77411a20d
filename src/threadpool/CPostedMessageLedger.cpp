#include "threadpool/CPostedMessageLedger.h"

namespace {
CPostedMessageLedger g_ledger;
} // namespace

CPostedMessageLedger& CPostedMessageLedger::Instance() {
    return g_ledger;
}

// Room for a busy pool's messages from the start, so a burst does not rehash under a lock.
CPostedMessageLedger::CPostedMessageLedger() {
    for (Shard& shard : shards_)
        shard.outstanding.reserve(512);
}

void CPostedMessageLedger::Add(UINT message, WPARAM wParam, LPARAM lParam) {
    const Key key{message, wParam, lParam};
    Shard& shard = ShardOf(key);
    CriticalSection::Lock lock(shard.lock);
    ++shard.outstanding[key];
}

bool CPostedMessageLedger::Settle(UINT message, WPARAM wParam, LPARAM lParam) {
    const Key key{message, wParam, lParam};
    Shard& shard = ShardOf(key);
    CriticalSection::Lock lock(shard.lock);
    auto it = shard.outstanding.find(key);
    if (it == shard.outstanding.end())
        return false;
    if (--it->second == 0)
        shard.outstanding.erase(it);
    return true;
}

size_t CPostedMessageLedger::OutstandingForTesting() const {
    size_t total = 0;
    for (const Shard& shard : shards_) {
        CriticalSection::Lock lock(shard.lock);
        for (const auto& entry : shard.outstanding)
            total += entry.second;
    }
    return total;
}
