#include "threadpool/CQueuedMessageList.h"

#include <algorithm>
#include <new>

namespace {
struct Same {
    const CQueuedMessageList::Message& wanted;
    bool operator()(const CQueuedMessageList::Message& message) const {
        return message.message == wanted.message && message.wParam == wanted.wParam &&
               message.lParam == wanted.lParam;
    }
};
} // namespace

bool CQueuedMessageList::Add(const Message& message) noexcept {
    CriticalSection::Lock lock(lock_);
    try {
        messages_.push_back(message);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void CQueuedMessageList::Withdraw(const Message& message) {
    CriticalSection::Lock lock(lock_);
    auto found = std::find_if(messages_.rbegin(), messages_.rend(), Same{message});
    if (found != messages_.rend())
        messages_.erase(std::next(found).base());
}

void CQueuedMessageList::Remove(const Message& message) {
    CriticalSection::Lock lock(lock_);
    auto found = std::find_if(messages_.begin(), messages_.end(), Same{message});
    if (found != messages_.end())
        messages_.erase(found);
}

std::deque<CQueuedMessageList::Message> CQueuedMessageList::RemoveAll() {
    std::deque<Message> removed;
    CriticalSection::Lock lock(lock_);
    removed.swap(messages_);
    return removed;
}
