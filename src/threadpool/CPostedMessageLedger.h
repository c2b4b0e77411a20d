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

    class Booking;

    void Add(UINT message, WPARAM wParam, LPARAM lParam);
    // Answers whether the message was outstanding, and takes it off the books.
    bool Settle(UINT message, WPARAM wParam, LPARAM lParam);
    // What is on the books now: zero once every pool's messages are handled.
    size_t OutstandingForTesting() const;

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
        std::unordered_map<Key, unsigned, KeyHash> outstanding GUARDED_BY(lock);
    };
    static const size_t kShards = 16;
    Shard& ShardOf(const Key& key) { return shards_[KeyHash()(key) % kShards]; }

    Shard shards_[kShards];
};

// One message on the books for one post: the caller posts it, says so with Sent(), and a
// booking whose post did not go out is taken off the books again when it goes.
class CPostedMessageLedger::Booking {
public:
    Booking(UINT message, WPARAM wParam, LPARAM lParam)
        : message_(message), wParam_(wParam), lParam_(lParam) {
        Instance().Add(message, wParam, lParam);
    }
    ~Booking() {
        if (!sent_)
            Instance().Settle(message_, wParam_, lParam_);
    }
    Booking(const Booking&) = delete;
    Booking& operator=(const Booking&) = delete;

    // The message has left: the window settles it when it handles or drops it.
    void Sent() noexcept { sent_ = true; }

    UINT Message() const noexcept { return message_; }
    WPARAM WParam() const noexcept { return wParam_; }
    LPARAM LParam() const noexcept { return lParam_; }

private:
    UINT message_;
    WPARAM wParam_;
    LPARAM lParam_;
    bool sent_ = false;
};
