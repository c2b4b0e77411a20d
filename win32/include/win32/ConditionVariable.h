#pragma once
#include "win32/SrwLock.h"
#include "win32/ThreadSafety.h"

#include <windows.h>

// A condition variable over an SrwLock held exclusive. In user space, like the lock: no handle,
// nothing to fail. Waits always carry a time-out, and a wake may come without a change, so the
// waiter looks again at what it waits for.
class ConditionVariable {
public:
    ConditionVariable() noexcept = default;
    ConditionVariable(const ConditionVariable&) = delete;
    ConditionVariable& operator=(const ConditionVariable&) = delete;

    // Gives the lock back while it sleeps, and holds it again when it returns; false once the
    // time-out ran out.
    bool Wait(SrwLock& lock, DWORD ms) REQUIRES(lock) {
        return ::SleepConditionVariableSRW(&variable_, &lock.srw_, ms, 0) != FALSE;
    }
    void WakeAll() { ::WakeAllConditionVariable(&variable_); }

private:
    CONDITION_VARIABLE variable_ = CONDITION_VARIABLE_INIT;
};
