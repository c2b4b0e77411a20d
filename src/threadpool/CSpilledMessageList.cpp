#include "threadpool/CSpilledMessageList.h"

void CSpilledMessageList::Append(const Message& message) {
    CriticalSection::Lock lock(lock_);
    messages_.push_back(message);
    active_.store(true, std::memory_order_release);
}

bool CSpilledMessageList::RemoveOldest(Message& message, bool& emptied) {
    CriticalSection::Lock lock(lock_);
    emptied = false;
    if (messages_.empty()) {
        active_.store(false, std::memory_order_release);
        return false;
    }
    message = messages_.front();
    messages_.pop_front();
    if (messages_.empty()) {
        // From here on the pool posts again: nothing older is left to overtake.
        active_.store(false, std::memory_order_release);
        emptied = true;
    }
    return true;
}

std::deque<CSpilledMessageList::Message> CSpilledMessageList::RemoveAll() {
    std::deque<Message> removed;
    CriticalSection::Lock lock(lock_);
    removed.swap(messages_);
    active_.store(false, std::memory_order_release);
    return removed;
}
