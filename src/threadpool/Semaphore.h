#pragma once
#include "win32/UniqueHandle.h"

#include <windows.h>

// One Windows semaphore of the pool. Finalize closes it; the destructor only closes what is
// still open, so a pool released without a start leaks nothing.
class Semaphore {
public:
    Semaphore() = default;
    virtual ~Semaphore() = default;
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Whether a handle was obtained; a missing one is stored as 0.
    bool Create(LONG initialCount, LONG maximumCount);
    bool Release(LONG count);
    void Close() { handle_.Reset(); }

    HANDLE Get() const { return handle_.Get(); }
    bool IsOpen() const { return static_cast<bool>(handle_); }

private:
    UniqueHandle handle_;
};
