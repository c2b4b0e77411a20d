#include "threadpool/CSpilledMessageList.h"
#include "threadpool/PoolMemory.h"

#include <new>

CSpilledMessageList::JobSlots::JobSlots() noexcept
    : begin{{}, nullptr, this}, end{{}, nullptr, this}, release{{}, nullptr, this} {}

CSpilledMessageList::JobSlots* CSpilledMessageList::JobSlots::Make() noexcept {
    void* block = PoolMemory::Allocate(sizeof(JobSlots));
    return block != nullptr ? new (block) JobSlots() : nullptr;
}

void CSpilledMessageList::JobSlots::Drop(JobSlots* slots) noexcept {
    if (slots == nullptr || slots->holds_.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    slots->~JobSlots();
    PoolMemory::Free(slots);
}

CSpilledMessageList::~CSpilledMessageList() {
    Message dropped{};
    bool emptied = false;
    while (RemoveOldest(dropped, emptied)) {
    }
}

void CSpilledMessageList::Append(Slot& slot, const Message& message) noexcept {
    if (slot.owner != nullptr)
        slot.owner->Hold();
    slot.message = message;
    slot.next = nullptr;
    CriticalSection::Lock lock(lock_);
    (newest_ != nullptr ? newest_->next : oldest_) = &slot;
    newest_ = &slot;
    active_.store(true, std::memory_order_release);
}

bool CSpilledMessageList::RemoveOldest(Message& message, bool& emptied) noexcept {
    Slot* oldest = nullptr;
    {
        CriticalSection::Lock lock(lock_);
        emptied = false;
        oldest = oldest_;
        if (oldest == nullptr) {
            active_.store(false, std::memory_order_release);
            return false;
        }
        oldest_ = oldest->next;
        if (oldest_ == nullptr) {
            newest_ = nullptr;
            // From here on the pool posts again: nothing older is left to overtake.
            active_.store(false, std::memory_order_release);
            emptied = true;
        }
        message = oldest->message;
    }
    JobSlots::Drop(oldest->owner);
    return true;
}
