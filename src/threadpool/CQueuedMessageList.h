#pragma once
#include "threadpool/CSpilledMessageList.h"
#include "win32/CriticalSection.h"

#include <windows.h>

// A pool's messages that are in its owner's queue and not yet handled, in posting order: what
// the window's destruction takes over instead of fetching each from the queue. Its entries are
// made with malloc: the pool's threads post while memory runs out, and an entry that cannot be
// made must come back as a refusal, not as a throw.
class CQueuedMessageList {
public:
    typedef CSpilledMessageList::Message Message;

    CQueuedMessageList() = default;
    ~CQueuedMessageList();
    CQueuedMessageList(const CQueuedMessageList&) = delete;
    CQueuedMessageList& operator=(const CQueuedMessageList&) = delete;

    // Before the post: a message handled at once is already here. False when there is no room.
    bool Add(const Message& message) noexcept;
    // The post did not go out.
    void Withdraw(const Message& message) noexcept;
    // The window takes the message from its queue. Posts from several threads can reach the
    // queue in another order than they came here, so it is looked for near the front.
    void Remove(const Message& message) noexcept;
    // The oldest message still waiting, taken off the list; false when there is none.
    bool RemoveOldest(Message& message) noexcept;

private:
    struct Entry {
        Message message;
        Entry* older;
        Entry* newer;
    };
    void Unlink(Entry* entry) noexcept REQUIRES(lock_);

    CriticalSection lock_;
    Entry* oldest_ GUARDED_BY(lock_) = nullptr;
    Entry* newest_ GUARDED_BY(lock_) = nullptr;
};
