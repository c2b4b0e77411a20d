#pragma once
#include <windows.h>

// Holds a Windows mutex for one scope: an unbounded wait, then ReleaseMutex. A mutex left
// behind by a thread that ended while holding it still guards, so an abandoned wait holds it
// too. A failed wait (no mutex at all) holds nothing: the caller must not touch what the mutex
// guards, and nothing is given back.
class MutexLock {
public:
    explicit MutexLock(HANDLE mutex) noexcept : mutex_(mutex) {
        const DWORD waited = ::WaitForSingleObject(mutex_, INFINITE);
        held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
    ~MutexLock() {
        if (held_)
            ::ReleaseMutex(mutex_);
    }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    bool Held() const { return held_; }

private:
    HANDLE mutex_;
    bool held_ = false;
};
