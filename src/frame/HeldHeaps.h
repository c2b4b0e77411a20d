#pragma once
#include "frame/ModuleHold.h"
#include "frame/TickDeadline.h"
#include "win32/UniqueHandle.h"

#include <windows.h>

// The locks of the heaps that the module and its owner threads allocate on, the process heap
// and msvcrt.dll's, taken by a thread that stops another just before it kills it and held
// until the killed thread is gone: a thread that holds one of them is then never the one
// killed. HeapLock waits without a time-out, so each lock is taken by a helper thread of its
// own and the wait for them is bounded; a helper still waiting when the caller gives up lets
// its lock go the moment it gets it. Nothing here allocates on a heap, so from Take to the
// locks' return the caller may not either.
class HeldHeaps {
public:
    // Starts the helpers and waits, until the deadline, for them to run: a new thread's start
    // may need a heap, so that is done before the thread to kill is stopped. The caller's hold
    // on the module is kept when a helper is not seen to end, since it still runs the module's
    // code.
    HeldHeaps(const TickDeadline& deadline, ModuleHold& module) noexcept;
    // Gives the locks back, at the latest.
    ~HeldHeaps();
    HeldHeaps(const HeldHeaps&) = delete;
    HeldHeaps& operator=(const HeldHeaps&) = delete;

    // Whether the helpers run, to take the locks.
    bool Ready() const noexcept { return ready_; }
    // Takes every lock, waiting until the deadline; once.
    bool Take() noexcept;
    // Gives the locks back and waits for the helpers to end; once.
    void GiveBack() noexcept;
    // Where a thread stopped at this context stands, for a kill.
    enum class Standing {
        // Outside the heaps' code, or waiting in a system call on a kernel object.
        kClear,
        // Inside the heaps' code: it also runs without their locks (a heap's low-fragmentation
        // front end does), and a thread cut off there leaves the heap broken.
        kInHeapCode,
        // Waiting for a lock (a heap's, say) through an address wait: its entry in the waiters'
        // list is on its stack, and killed there it would take a later wake-up with it.
        kWaitingForALock,
    };
    // Before Prepare, nothing stands clear.
    static Standing Where(const CONTEXT& context) noexcept;
    // Finds the system modules with the heaps' code and the system calls of the lock waits; on
    // a thread's start, where the loader's lock, which that needs, is free.
    static void Prepare() noexcept;

private:
    struct Ticket;
    // One heap's helper thread and what it shares with the caller.
    struct Helper {
        Ticket* ticket = nullptr;
        UniqueHandle thread;
    };
    static const int kMostHeaps = 2;

    bool Start(Helper& helper, HANDLE heap) noexcept;
    // The helper's thread: Win32 calls only, so a thread that the C runtime never set up may
    // run it.
    static DWORD WINAPI HoldHeap(void* block);

    const TickDeadline& deadline_;
    ModuleHold& module_;
    Helper helpers_[kMostHeaps];
    int count_ = 0;
    bool ready_ = false;
    bool givenBack_ = false;
};
