#pragma once
#include <windows.h>

// A heap's own lock (HeapLock), held for the life of the object. Taking it waits without a
// time-out, as every caller of that heap does.
class HeapLockHold {
public:
    explicit HeapLockHold(HANDLE heap) noexcept : heap_(heap), held_(::HeapLock(heap) != FALSE) {}
    ~HeapLockHold() {
        if (held_)
            ::HeapUnlock(heap_);
    }
    HeapLockHold(const HeapLockHold&) = delete;
    HeapLockHold& operator=(const HeapLockHold&) = delete;

private:
    const HANDLE heap_;
    const bool held_;
};
