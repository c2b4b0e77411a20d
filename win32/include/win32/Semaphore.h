#pragma once
#include "win32/UniqueHandle.h"

#include <windows.h>

// A Windows semaphore, closed once: by Close, or at the latest when the owner goes.
class Semaphore {
public:
    // CreateSemaphoreA's shape, so a caller can hand in another way to make one.
    typedef HANDLE(WINAPI* CreateFunction)(LPSECURITY_ATTRIBUTES, LONG, LONG, LPCSTR);

    Semaphore() noexcept = default;
    virtual ~Semaphore() = default;
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Whether a handle came; what was held before is closed either way.
    bool Create(LONG initialCount, LONG maximumCount,
                CreateFunction create = &::CreateSemaphoreA) noexcept {
        handle_.Reset(create(nullptr, initialCount, maximumCount, nullptr));
        return IsOpen();
    }
    // Whether the count went up; false without a handle or beyond the maximum.
    bool Release(LONG count) const noexcept {
        return IsOpen() && ::ReleaseSemaphore(handle_.Get(), count, nullptr) != FALSE;
    }
    void Close() noexcept { handle_.Reset(); }

    HANDLE Get() const noexcept { return handle_.Get(); }
    bool IsOpen() const noexcept { return static_cast<bool>(handle_); }

private:
    UniqueHandle handle_;
};
