#pragma once
#include "win32/ThreadSafety.h"

#include <windows.h>

// A heap of the process, by its handle, as the capability its own lock gives: walking its
// blocks needs that lock held, or another thread's allocation changes them under the walk.
class CAPABILITY("heap") Heap {
public:
    explicit Heap(HANDLE handle) noexcept : handle_(handle) {}
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;

    HANDLE Handle() const { return handle_; }
    // Whether the LockedHeap that holds this heap could take its lock.
    bool Locked() const REQUIRES(this) { return locked_; }

private:
    friend class LockedHeap;
    HANDLE handle_;
    bool locked_ = false;
};

// Holds a heap's own lock for one scope (HeapLock, then HeapUnlock): no thread allocates from
// or frees into that heap meanwhile. A heap without serialisation cannot be locked:
// Heap::Locked() then says so, and the caller must not walk it.
class SCOPED_CAPABILITY LockedHeap {
public:
    explicit LockedHeap(Heap& heap) noexcept ACQUIRE(heap) : heap_(heap) {
        heap_.locked_ = ::HeapLock(heap.Handle()) != FALSE;
    }
    ~LockedHeap() RELEASE() {
        if (heap_.locked_) {
            heap_.locked_ = false;
            ::HeapUnlock(heap_.Handle());
        }
    }
    LockedHeap(const LockedHeap&) = delete;
    LockedHeap& operator=(const LockedHeap&) = delete;

private:
    Heap& heap_;
};
