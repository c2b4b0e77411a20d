#pragma once
#include "win32/ThreadSafety.h"

#include <windows.h>

// A slim reader-writer lock: many shared holders at once, or one exclusive holder. It lives in
// user space, needs no handle and cannot fail to be made. It is not recursive and cannot be
// upgraded: a shared holder that needs it exclusive gives it back first. Held only through its
// scoped guards (and, exclusive, across a ConditionVariable wait).
class CAPABILITY("SRW lock") SrwLock {
public:
    SrwLock() noexcept = default;
    SrwLock(const SrwLock&) = delete;
    SrwLock& operator=(const SrwLock&) = delete;

    class SCOPED_CAPABILITY Shared {
    public:
        explicit Shared(SrwLock& lock) noexcept ACQUIRE_SHARED(lock) : lock_(lock) {
            ::AcquireSRWLockShared(&lock_.srw_);
        }
        ~Shared() RELEASE() { ::ReleaseSRWLockShared(&lock_.srw_); }
        Shared(const Shared&) = delete;
        Shared& operator=(const Shared&) = delete;

    private:
        SrwLock& lock_;
    };

    class SCOPED_CAPABILITY Exclusive {
    public:
        explicit Exclusive(SrwLock& lock) noexcept ACQUIRE(lock) : lock_(lock) {
            ::AcquireSRWLockExclusive(&lock_.srw_);
        }
        ~Exclusive() RELEASE() { ::ReleaseSRWLockExclusive(&lock_.srw_); }
        Exclusive(const Exclusive&) = delete;
        Exclusive& operator=(const Exclusive&) = delete;

    private:
        SrwLock& lock_;
    };

private:
    // Its wait gives the lock back and takes it again.
    friend class ConditionVariable;
    SRWLOCK srw_ = SRWLOCK_INIT;
};
