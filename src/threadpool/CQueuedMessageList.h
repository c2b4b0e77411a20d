#pragma once
#include "threadpool/CSpilledMessageList.h"
#include "win32/CriticalSection.h"

#include <windows.h>

#include <deque>

// A pool's messages that are in its owner's queue and not yet handled, in posting order: what
// the window's destruction takes over in one pass instead of fetching each from the queue.
class CQueuedMessageList {
public:
    typedef CSpilledMessageList::Message Message;

    CQueuedMessageList() = default;
    CQueuedMessageList(const CQueuedMessageList&) = delete;
    CQueuedMessageList& operator=(const CQueuedMessageList&) = delete;

    // Before the post: a message handled at once is already here. False when there is no room.
    bool Add(const Message& message) noexcept;
    // The post did not go out.
    void Withdraw(const Message& message);
    // The window takes the message from its queue. Posts from several threads can reach the
    // queue in another order than they came here, so it is looked for near the front.
    void Remove(const Message& message);
    // Every message still waiting, in posting order; the list is empty afterwards.
    std::deque<Message> RemoveAll();

private:
    CriticalSection lock_;
    std::deque<Message> messages_ GUARDED_BY(lock_);
};
