#pragma once
#include <windows.h>

// Holds a heap's own lock for one scope (HeapLock, then HeapUnlock): no thread allocates from
// or frees into that heap meanwhile, so a walk of it sees its blocks as they stand. A heap
// without serialisation cannot be locked: Held() then says so.
class LockedHeap {
public:
    explicit LockedHeap(HANDLE heap) noexcept : heap_(heap), held_(::HeapLock(heap) != FALSE) {}
    ~LockedHeap() {
        if (held_)
            ::HeapUnlock(heap_);
    }
    LockedHeap(const LockedHeap&) = delete;
    LockedHeap& operator=(const LockedHeap&) = delete;

    bool Held() const { return held_; }

private:
    HANDLE heap_;
    bool held_;
};
