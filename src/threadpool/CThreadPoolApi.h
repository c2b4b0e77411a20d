#pragma once
#include "win32/Semaphore.h"

#include <windows.h>

#include <cstdint>

// The Win32 calls through which the pool meets a refusal: posting, making its window and its
// semaphores, starting its threads, setting its timer; and how long Finalize waits for a worker
// thread. A pool is given the table when it is made; the module's pools take Real(), and a unit
// test hands in entries of its own to reach the failure paths.
struct CThreadPoolApi {
    typedef unsigned(__stdcall* ThreadEntry)(void*);
    // _beginthreadex's shape.
    typedef std::uintptr_t(__cdecl* StartThread)(void* security, unsigned stackSize,
                                                 ThreadEntry entry, void* argument, unsigned flags,
                                                 unsigned* threadId);

    decltype(&::PostMessageA) postMessage;
    decltype(&::CreateWindowExA) createWindow;
    Semaphore::CreateFunction createSemaphore;
    StartThread startManager;
    StartThread startWorker;
    // What the window procedure hands every message on to.
    WNDPROC defaultProc;
    // Calls whose failure the pool goes on past, each failure written to the debugger output:
    // the window's spill timer and the start of a suspended thread.
    decltype(&::SetTimer) setTimer;
    decltype(&::ResumeThread) resumeThread;
    // A worker thread's last step in the module's code, after its state says it has ended;
    // null in the module's pools.
    void (*workerLeavingForTesting)();
    // Finalize's wait for each worker thread before it gives the thread up: until it has given
    // one up in that call, and after.
    DWORD firstWorkerStopMs;
    DWORD laterWorkerStopMs;
    // The manager's cycle: the longest it goes without looking at the pool.
    DWORD managerCycleMs;

    static CThreadPoolApi Real();
};
