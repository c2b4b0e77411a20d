#pragma once
#include <windows.h>

// One block of a heap, given back to that heap at the end of its scope. Empty when the heap had
// no memory for it.
class HeapBlock {
public:
    HeapBlock(HANDLE heap, SIZE_T size) noexcept
        : heap_(heap), block_(::HeapAlloc(heap, 0, size)) {}
    ~HeapBlock() {
        if (block_ != nullptr)
            ::HeapFree(heap_, 0, block_);
    }
    HeapBlock(const HeapBlock&) = delete;
    HeapBlock& operator=(const HeapBlock&) = delete;

    void* Get() const { return block_; }

private:
    HANDLE heap_;
    void* block_;
};
