/*
 * Keeps messages in a doubly linked list from oldest to newest, with one entry for each Add, even
 * for equal messages. Memory is allocated before the lock is taken and freed after it is released,
 * which keeps the locked stretches short.
 */
#include "threadpool/CQueuedMessageList.h"
#include "threadpool/PoolMemory.h"

namespace {
bool Same(const CQueuedMessageList::Message& one, const CQueuedMessageList::Message& other) {
    return one.message == other.message && one.wParam == other.wParam && one.lParam == other.lParam;
}
} // namespace

CQueuedMessageList::~CQueuedMessageList() {
    Message dropped{};
    while (RemoveOldest(dropped)) {
    }
}

bool CQueuedMessageList::Add(const Message& message) noexcept {
    Entry* entry = static_cast<Entry*>(PoolMemory::Allocate(sizeof(Entry)));
    if (entry == nullptr)
        return false;
    CriticalSection::Lock lock(lock_);
    *entry = Entry{message, newest_, nullptr};
    if (newest_ != nullptr)
        newest_->newer = entry;
    else
        oldest_ = entry;
    newest_ = entry;
    return true;
}

// The caller holds the lock. Where a neighbour is missing, the list's own end pointer moves
// instead, so removing the sole entry leaves both ends null.
void CQueuedMessageList::Unlink(Entry* entry) noexcept {
    (entry->older != nullptr ? entry->older->newer : oldest_) = entry->newer;
    (entry->newer != nullptr ? entry->newer->older : newest_) = entry->older;
}

void CQueuedMessageList::Withdraw(const Message& message) noexcept {
    Entry* found = nullptr;
    {
        CriticalSection::Lock lock(lock_);
        // Searched from the newest end, as the entry to take back was added last: from A, B, A
        // this leaves A, B, while Remove leaves B, A.
        for (Entry* entry = newest_; entry != nullptr && found == nullptr; entry = entry->older)
            if (Same(entry->message, message))
                found = entry;
        if (found != nullptr)
            Unlink(found);
    }
    PoolMemory::Free(found);
}

void CQueuedMessageList::Remove(const Message& message) noexcept {
    Entry* found = nullptr;
    {
        CriticalSection::Lock lock(lock_);
        for (Entry* entry = oldest_; entry != nullptr && found == nullptr; entry = entry->newer)
            if (Same(entry->message, message))
                found = entry;
        if (found != nullptr)
            Unlink(found);
    }
    PoolMemory::Free(found);
}

bool CQueuedMessageList::RemoveOldest(Message& message) noexcept {
    Entry* oldest = nullptr;
    {
        CriticalSection::Lock lock(lock_);
        oldest = oldest_;
        if (oldest == nullptr)
            return false;
        Unlink(oldest);
    }
    // Once unlinked, the entry can be reached by no other thread, so it is read without the lock.
    message = oldest->message;
    PoolMemory::Free(oldest);
    return true;
}
