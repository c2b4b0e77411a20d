#pragma once
#include "win32/CriticalSection.h"

#include <windows.h>

#include <cstddef>
#include <unordered_map>

// The messages the pools of this process have posted and their windows have not handled yet.
// Any process on the desktop can post to a top-level window; only what is in here is acted on.
class CPostedMessageLedger {
public:
    static CPostedMessageLedger& Instance();

    CPostedMessageLedger();
    CPostedMessageLedger(const CPostedMessageLedger&) = delete;
    CPostedMessageLedger& operator=(const CPostedMessageLedger&) = delete;

    void Add(UINT message, WPARAM wParam, LPARAM lParam);
    // Answers whether the message was outstanding, and takes it off the books.
    bool Take(UINT message, WPARAM wParam, LPARAM lParam);
    size_t Outstanding() const;

private:
    struct Key {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool operator==(const Key& other) const {
            return message == other.message && wParam == other.wParam && lParam == other.lParam;
        }
    };
    struct KeyHash {
        size_t operator()(const Key& key) const {
            size_t h = static_cast<size_t>(key.wParam) * 0x9E3779B1u;
            h ^= static_cast<size_t>(key.lParam) + 0x7F4A7C15u + (h << 6) + (h >> 2);
            return h ^ key.message;
        }
    };

    // Many workers post at once: the books are split so they seldom wait for each other.
    struct Shard {
        mutable CriticalSection lock;
        // A payload may be on its way more than once (a worker queued twice runs twice).
        std::unordered_map<Key, unsigned, KeyHash> outstanding;
    };
    static const size_t kShards = 16;
    Shard& ShardOf(const Key& key) { return shards_[KeyHash()(key) % kShards]; }

    Shard shards_[kShards];
};
