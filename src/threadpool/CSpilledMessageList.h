#pragma once
#include "win32/CriticalSection.h"

#include <windows.h>

#include <atomic>

// A pool's messages that could not be posted, in posting order. Once one is in here, every
// later message of the pool follows it here until the owner thread has handled them all, so
// none overtakes one posted before it. A message waits in a slot its sender made in advance
// (with the job, or with the notice), so spilling needs no memory: what must arrive arrives
// while memory runs out.
class CSpilledMessageList {
public:
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    class JobSlots;
    // Room for one message in the list. A slot of a job holds its job's slots while the message
    // waits; one inside a notice goes with the notice.
    struct Slot {
        Message message;
        Slot* next;
        JobSlots* owner;
    };

    // A job's begin, end and release, made with malloc when the job is queued. The job's record
    // holds them, and so does each of its messages waiting here; the last hold frees them.
    class JobSlots {
    public:
        // Null when memory ran out.
        static JobSlots* Make() noexcept;
        // Drop is null-safe, for a record made without them.
        static void Drop(JobSlots* slots) noexcept;
        void Hold() noexcept { holds_.fetch_add(1, std::memory_order_relaxed); }

        Slot begin;
        Slot end;
        Slot release;

    private:
        JobSlots() noexcept;
        std::atomic<long> holds_{1};
    };

    CSpilledMessageList() = default;
    ~CSpilledMessageList();
    CSpilledMessageList(const CSpilledMessageList&) = delete;
    CSpilledMessageList& operator=(const CSpilledMessageList&) = delete;

    // Whether messages wait here; what the posting path looks at before it posts.
    bool Active() const { return active_.load(std::memory_order_acquire); }
    // The message waits in slot, which must not be in use.
    void Append(Slot& slot, const Message& message) noexcept;
    // Removes the oldest message and gives it back, if any, its slot free again; emptied tells
    // whether it was the last one.
    bool RemoveOldest(Message& message, bool& emptied) noexcept;

private:
    CriticalSection lock_;
    Slot* oldest_ GUARDED_BY(lock_) = nullptr;
    Slot* newest_ GUARDED_BY(lock_) = nullptr;
    // Written with lock_ held; read without it, so a post never waits for the list. A thread
    // sees its own appends, so none of its messages overtakes another.
    std::atomic<bool> active_{false};
};
