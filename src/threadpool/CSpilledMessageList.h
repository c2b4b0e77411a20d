#pragma once
#include "win32/CriticalSection.h"

#include <windows.h>

#include <atomic>
#include <deque>

// A pool's messages that could not be posted, in posting order. Once one is in here, every
// later message of the pool follows it here until the owner thread has handled them all, so
// none overtakes one posted before it.
class CSpilledMessageList {
public:
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };

    CSpilledMessageList() = default;
    CSpilledMessageList(const CSpilledMessageList&) = delete;
    CSpilledMessageList& operator=(const CSpilledMessageList&) = delete;

    // Whether messages wait here; what the posting path looks at before it posts.
    bool Active() const { return active_.load(std::memory_order_acquire); }
    void Append(const Message& message);
    // Removes the oldest message and gives it back, if any; emptied tells whether it was the
    // last one.
    bool RemoveOldest(Message& message, bool& emptied);
    // Removes every message and gives them back in posting order.
    std::deque<Message> RemoveAll();

private:
    CriticalSection lock_;
    std::deque<Message> messages_ GUARDED_BY(lock_);
    // Written with lock_ held; read without it, so a post never waits for the list. A thread
    // sees its own appends, so none of its messages overtakes another.
    std::atomic<bool> active_{false};
};
