#include "frame/KillableThread.h"

#include "frame/DebugTrace.h"
#include "frame/IgnoredFailure.h"
#include "win32/ManualEvent.h"
#include "win32/ThreadLocalSlot.h"

namespace {
// Made on first use, so an operation reached during the module's start finds it made.
const ThreadLocalSlot& Slot() noexcept {
    static const ThreadLocalSlot slot;
    return slot;
}
} // namespace

KillableThread* KillableThread::Current() noexcept {
    return static_cast<KillableThread*>(Slot().Get());
}

void KillableThread::Attach() noexcept {
    Slot().Set(this);
}

void KillableThread::Kill(HANDLE thread, DWORD limitMs, GetContextFunction getContext) {
    ManualEvent parked;
    // Without the event a parked thread is told by its count alone, after the whole limit.
    QF_NOTE_FAILURE("CreateEventA", parked.IsOpen());
    parked_.store(parked.Get());
    // Before the count is read: a thread that leaves the module's code after that read sees it.
    killPending_.store(true);
    if (QF_NOTE_FAILURE("SuspendThread", ::SuspendThread(thread) != static_cast<DWORD>(-1))) {
        // SuspendThread only asks; reading the context waits until the thread stands still.
        // Without it the thread may still be running when its count is read.
        CONTEXT context = {};
        context.ContextFlags = CONTEXT_CONTROL;
        QF_NOTE_FAILURE("GetThreadContext", getContext(thread, &context) != FALSE);
        if (depth_.load() == 0) {
            QF_NOTE_FAILURE("TerminateThread", ::TerminateThread(thread, 1) != FALSE);
            return;
        }
        QF_NOTE_FAILURE("ResumeThread", ::ResumeThread(thread) != static_cast<DWORD>(-1));
    }
    DWORD waited = WAIT_FAILED;
    if (parked.IsOpen()) {
        const HANDLE waits[2] = {parked.Get(), thread};
        waited = ::WaitForMultipleObjects(2, waits, FALSE, limitMs);
    } else if (::WaitForSingleObject(thread, limitMs) == WAIT_OBJECT_0) {
        waited = WAIT_OBJECT_0 + 1;
    } else if (depth_.load() == 0) {
        waited = WAIT_OBJECT_0; // parked, or in the client's code
    }
    if (waited == WAIT_OBJECT_0 + 1)
        return;
    if (waited != WAIT_OBJECT_0) {
        // Stuck inside the module's code for the whole limit. It is killed all the same: left
        // alive, it would go on using a pool its owner is about to destroy, and that is worse
        // than what a kill may leave held.
        DebugTrace("Quenfar.dll: a pool thread killed inside the module's code\n");
    }
    QF_NOTE_FAILURE("TerminateThread", ::TerminateThread(thread, 1) != FALSE);
}

void KillableThread::Park() noexcept {
    // Without an event the killer does not wait on one.
    if (const HANDLE parked = parked_.load())
        QF_NOTE_FAILURE("SetEvent", ::SetEvent(parked) != FALSE);
    for (;;)
        ::SleepEx(INFINITE, FALSE);
}
