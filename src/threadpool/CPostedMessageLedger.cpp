#include "threadpool/CPostedMessageLedger.h"
#include "threadpool/PoolMemory.h"

namespace {
CPostedMessageLedger g_ledger;
} // namespace

CPostedMessageLedger& CPostedMessageLedger::Instance() {
    return g_ledger;
}

// At module unload: no pool is left to post.
CPostedMessageLedger::~CPostedMessageLedger() {
    for (Shard& shard : shards_)
        for (Entry*& bucket : shard.buckets)
            while (Entry* entry = bucket) {
                bucket = entry->next;
                PoolMemory::Free(entry);
            }
}

bool CPostedMessageLedger::Add(UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    const Key key{message, wParam, lParam};
    Shard& shard = ShardOf(key);
    CriticalSection::Lock lock(shard.lock);
    Entry*& bucket = BucketOf(shard, key);
    for (Entry* entry = bucket; entry != nullptr; entry = entry->next)
        if (entry->key == key) {
            ++entry->count;
            return true;
        }
    Entry* made = static_cast<Entry*>(PoolMemory::Allocate(sizeof(Entry)));
    if (made == nullptr)
        return false;
    *made = Entry{key, 1, bucket};
    bucket = made;
    return true;
}

bool CPostedMessageLedger::Settle(UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    const Key key{message, wParam, lParam};
    Shard& shard = ShardOf(key);
    CriticalSection::Lock lock(shard.lock);
    for (Entry** at = &BucketOf(shard, key); *at != nullptr; at = &(*at)->next) {
        Entry* entry = *at;
        if (!(entry->key == key))
            continue;
        if (--entry->count == 0) {
            *at = entry->next;
            PoolMemory::Free(entry);
        }
        return true;
    }
    return false;
}

size_t CPostedMessageLedger::OutstandingForTesting() const {
    size_t total = 0;
    for (const Shard& shard : shards_) {
        CriticalSection::Lock lock(shard.lock);
        for (size_t i = 0; i < kBuckets; ++i)
            for (const Entry* entry = shard.buckets[i]; entry != nullptr; entry = entry->next)
                total += entry->count;
    }
    return total;
}
