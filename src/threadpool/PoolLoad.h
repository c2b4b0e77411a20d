#pragma once
#include "quenfar/Types.h"

// A worker thread's state, as its line "thread id=%d set new state %d" shows it.
enum ThreadState : I32 {
    THREAD_STATE_CREATED = 1,
    THREAD_STATE_WAITING = 2,
    THREAD_STATE_WORKING = 3,
    // The thread is ending; it still counts as busy until the manager releases its record.
    THREAD_STATE_EXITED = 4,
};

enum PoolLoad : I32 { LOAD_STEADY = 1, LOAD_IDLE = 2, LOAD_BUSY = 3 };

bool CountsAsBusy(I32 state);

// The manager's verdict: a busy share above 0.8 grows the pool, below 0.2 retires one
// thread, anything else (0.8 and 0.2 included) stays; no threads at all grows it.
PoolLoad AssessLoad(I32 busyThreads, I32 threadCount);
