#pragma once
#include <windows.h>

// Faults the tests switch on to reach the pool's failure paths: a full message queue, a
// semaphore or thread that cannot be created, a retiring thread that is slow to go. All off
// unless a test turns them on.
class CThreadPoolHooks {
public:
    static void SetPostsFail(bool fail);
    static bool PostsFail();

    static void SetWindowFails(bool fail);
    static bool FailWindow();

    static void SetSemaphoresFail(bool fail);
    static bool FailSemaphores();

    static void SetManagerStartFails(bool fail);
    static bool FailManagerStart();
    static void SetWorkerStartsFail(bool fail);
    static bool FailWorkerStart();

    // Called by a worker thread as its last step, after its state says it has ended.
    static void SetRetiringStep(void (*step)());
    static void RetiringStep();

    // What the window procedure hands every message on to; DefWindowProcA unless replaced.
    static void SetDefaultProc(WNDPROC proc);
    static WNDPROC DefaultProc();

    // Puts every fault back.
    static void Reset();
};
