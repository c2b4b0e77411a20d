#pragma once
#include <windows.h>

// Holds a Windows mutex for one scope: an unbounded wait, then ReleaseMutex.
class MutexLock {
public:
    explicit MutexLock(HANDLE mutex) : mutex_(mutex) { ::WaitForSingleObject(mutex_, INFINITE); }
    ~MutexLock() { ::ReleaseMutex(mutex_); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    HANDLE mutex_;
};
