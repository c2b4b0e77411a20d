#include "asyn/ExceptionChainMark.h"

#include "asyn/ThreadBlock.h"

#include <cstdint>

namespace {
// Where the chain ends.
const std::uintptr_t kChainEnd = ~std::uintptr_t(0);
// More registrations than any thread has: a chain this long is taken as one not read right.
const int kMostRecords = 4096;
} // namespace

ExceptionChainMark ExceptionChainMark::OfThisThread() {
    ExceptionChainMark mark;
    const auto* head = reinterpret_cast<const Registration*>(ThreadBlock()->ExceptionList);
    if (reinterpret_cast<std::uintptr_t>(head) == kChainEnd)
        return mark;
    mark.record_ = head;
    mark.handler_ = head->handler;
    return mark;
}

bool ExceptionChainMark::MayStillBeRegistered() const {
    if (record_ == nullptr)
        return true;
    // The records lie on the thread's stack, each further out than the one before, as the
    // system's own dispatch expects them; a chain that leaves this order is not walked on.
    const NT_TIB* thread = ThreadBlock();
    const auto low = reinterpret_cast<std::uintptr_t>(thread->StackLimit);
    const auto high = reinterpret_cast<std::uintptr_t>(thread->StackBase);
    const auto wanted = reinterpret_cast<std::uintptr_t>(record_);
    auto at = reinterpret_cast<std::uintptr_t>(thread->ExceptionList);
    for (int seen = 0; seen < kMostRecords; ++seen) {
        if (at == kChainEnd || at > wanted)
            return false;
        if (at < low || at + sizeof(Registration) > high || at % sizeof(void*) != 0)
            return true;
        const auto* record = reinterpret_cast<const Registration*>(at);
        if (at == wanted)
            return record->handler == handler_;
        const auto next = reinterpret_cast<std::uintptr_t>(record->next);
        if (next != kChainEnd && next <= at)
            return true;
        at = next;
    }
    return true;
}
