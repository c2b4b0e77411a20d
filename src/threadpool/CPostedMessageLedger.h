#pragma once
#include "win32/CriticalSection.h"

#include <windows.h>

#include <cstddef>

// The messages the pools of this process have posted and their windows have not handled yet.
// Any process on the desktop can post to a top-level window; only what is in here is acted on.
class CPostedMessageLedger {
public:
    static CPostedMessageLedger& Instance();

    CPostedMessageLedger() = default;
    ~CPostedMessageLedger();
    CPostedMessageLedger(const CPostedMessageLedger&) = delete;
    CPostedMessageLedger& operator=(const CPostedMessageLedger&) = delete;

    class Booking;

    // False when memory ran out: the message is not on the books and must not be posted.
    bool Add(UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    // Answers whether the message was outstanding, and takes it off the books.
    bool Settle(UINT message, WPARAM wParam, LPARAM lParam) noexcept;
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

    // One payload on the books; a payload may be on its way more than once (a worker queued
    // twice runs twice). Made with malloc: the pool's threads post while memory runs out, and a
    // failed entry must come back as null, not as a throw.
    struct Entry {
        Key key;
        unsigned count;
        Entry* next;
    };
    static const size_t kBuckets = 256;
    // Many workers post at once: the books are split so they seldom wait for each other.
    struct Shard {
        mutable CriticalSection lock;
        Entry* buckets[kBuckets] GUARDED_BY(lock) = {};
    };
    static const size_t kShards = 16;
    static Entry*& BucketOf(Shard& shard, const Key& key) REQUIRES(shard.lock) {
        return shard.buckets[KeyHash()(key) / kShards % kBuckets];
    }
    Shard& ShardOf(const Key& key) { return shards_[KeyHash()(key) % kShards]; }

    Shard shards_[kShards];
};

// One message on the books for one post: the caller posts it, says so with Sent(), and a
// booking whose post did not go out is taken off the books again when it goes. A booking that
// found no memory is not on the books, and its message must not be posted.
class CPostedMessageLedger::Booking {
public:
    Booking(UINT message, WPARAM wParam, LPARAM lParam) noexcept
        : message_(message), wParam_(wParam), lParam_(lParam),
          booked_(Instance().Add(message, wParam, lParam)) {}
    ~Booking() {
        if (booked_ && !sent_)
            Instance().Settle(message_, wParam_, lParam_);
    }
    Booking(const Booking&) = delete;
    Booking& operator=(const Booking&) = delete;

    // The message has left: the window settles it when it handles or drops it.
    void Sent() noexcept { sent_ = true; }
    bool Booked() const noexcept { return booked_; }

    UINT Message() const noexcept { return message_; }
    WPARAM WParam() const noexcept { return wParam_; }
    LPARAM LParam() const noexcept { return lParam_; }

private:
    UINT message_;
    WPARAM wParam_;
    LPARAM lParam_;
    const bool booked_;
    bool sent_ = false;
};
