#include "frame/KillableThread.h"

#include "frame/DebugTrace.h"
#include "frame/HeldHeaps.h"
#include "frame/IgnoredFailure.h"
#include "frame/ModuleHold.h"
#include "frame/TickDeadline.h"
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
    HeldHeaps::Prepare();
}

bool KillableThread::Kill(HANDLE thread, DWORD limitMs, GetContextFunction getContext) {
    const TickDeadline deadline(limitMs);
    // Taken before any helper starts: see ModuleHold.
    ModuleHold module;
    // Without the event a parked thread is told by its count alone, after the whole limit.
    QF_NOTE_FAILURE("CreateEventA", parked_.IsOpen());
    // A quarter of the limit stays for the heaps when the thread must leave the module's code
    // first.
    const DWORD heapsReserveMs = limitMs / 4;
    // Before the count is read: a thread that leaves the module's code after that read sees it.
    killPending_.store(true);
    bool force = false;
    for (;;) {
        const Step step = KillWithHeapsHeld(thread, deadline, module, getContext, force);
        if (step == Step::kKilled) {
            if (force)
                DebugTrace("Quenfar.dll: a pool thread killed inside the module's code\n");
            return true;
        }
        if (step == Step::kHeapsBusy) {
            // Killed, it would leave that heap locked for ever; alive, it may come back.
            leftAlive_.store(true);
            module.Keep();
            DebugTrace("Quenfar.dll: a pool thread left alive, a heap stayed locked; the module "
                       "stays loaded\n");
            return false;
        }
        const DWORD waitMs = deadline.Remaining(heapsReserveMs);
        DWORD waited = WAIT_FAILED;
        if (parked_.IsOpen()) {
            const HANDLE waits[2] = {parked_.Get(), thread};
            waited = ::WaitForMultipleObjects(2, waits, FALSE, waitMs);
        } else if (::WaitForSingleObject(thread, waitMs) == WAIT_OBJECT_0) {
            waited = WAIT_OBJECT_0 + 1;
        } else if (depth_.load() == 0) {
            waited = WAIT_OBJECT_0; // parked, or in the client's code
        }
        if (waited == WAIT_OBJECT_0 + 1)
            return true;
        // Stuck inside the module's code for the limit. It is killed all the same: left alive,
        // it would go on using a pool its owner is about to destroy, and that is worse than
        // what a kill may leave of the module's own.
        force = waited != WAIT_OBJECT_0 || deadline.Remaining(heapsReserveMs) == 0;
    }
}

KillableThread::Step KillableThread::KillWithHeapsHeld(HANDLE thread, const TickDeadline& deadline,
                                                       ModuleHold& module,
                                                       GetContextFunction getContext, bool force) {
    HeldHeaps heaps(deadline, module);
    if (!heaps.Ready())
        return Step::kHeapsBusy;
    for (;;) {
        if (!QF_NOTE_FAILURE("SuspendThread", ::SuspendThread(thread) != static_cast<DWORD>(-1)))
            return Step::kInModuleCode;
        // SuspendThread only asks; reading the context waits until the thread stands still.
        // Without it the thread may still be running when its count is read, and where it
        // stands is not known: it counts as clear, as if the look had answered so.
        CONTEXT context = {};
        context.ContextFlags = CONTEXT_CONTROL;
        const bool read = getContext(thread, &context) != FALSE;
        const DWORD readError = read ? ERROR_SUCCESS : ::GetLastError();
        if (depth_.load() != 0 && !force) {
            NoteResume(thread);
            NoteContext(read, readError);
            return Step::kInModuleCode;
        }
        if (!read || HeldHeaps::Where(context) == HeldHeaps::Standing::kClear) {
            // Stopped outside the heaps' code, it holds a heap's lock only if it took one
            // itself: the helpers then cannot get it. From here to the locks' return nothing
            // may allocate, nor write a debugger line.
            if (!heaps.Take()) {
                // Some helpers may hold their heap already: the lines wait until they give it
                // back, the thread's resumption does not.
                const bool resumed = ::ResumeThread(thread) != static_cast<DWORD>(-1);
                const DWORD resumeError = resumed ? ERROR_SUCCESS : ::GetLastError();
                heaps.GiveBack();
                ::SetLastError(resumeError);
                QF_NOTE_FAILURE("ResumeThread", resumed);
                NoteContext(read, readError);
                return Step::kHeapsBusy;
            }
            const bool terminated = ::TerminateThread(thread, 1) != FALSE;
            const DWORD terminateError = terminated ? ERROR_SUCCESS : ::GetLastError();
            // Gone only once its handle is signalled; the heaps stay held until then.
            if (terminated)
                ::WaitForSingleObject(thread, deadline.Remaining());
            heaps.GiveBack();
            NoteContext(read, readError);
            ::SetLastError(terminateError);
            QF_NOTE_FAILURE("TerminateThread", terminated);
            return Step::kKilled;
        }
        NoteResume(thread);
        if (deadline.Remaining() == 0)
            return Step::kHeapsBusy;
        // Inside the heaps' code, or waiting for a lock: a moment later it is out.
        ::Sleep(1);
    }
}

void KillableThread::NoteResume(HANDLE thread) noexcept {
    QF_NOTE_FAILURE("ResumeThread", ::ResumeThread(thread) != static_cast<DWORD>(-1));
}

void KillableThread::NoteContext(bool read, DWORD error) noexcept {
    // Written only where nothing is held that the debugger line could need.
    ::SetLastError(error);
    QF_NOTE_FAILURE("GetThreadContext", read);
}

void KillableThread::Park() noexcept {
    // Without an event the killer does not wait on one.
    if (parked_.IsOpen())
        QF_NOTE_FAILURE("SetEvent", ::SetEvent(parked_.Get()) != FALSE);
    for (;;)
        ::SleepEx(INFINITE, FALSE);
}
