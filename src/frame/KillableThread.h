#pragma once
#include "win32/ManualEvent.h"

#include <windows.h>

#include <atomic>

class ModuleHold;
class TickDeadline;

// A thread of the module that a shutdown may have to kill. It counts how deep it is in the
// module's own code, where a kill could leave a lock held or a message half booked, and it is
// killed only while the count is 0: while it runs the client's code or waits holding nothing.
class KillableThread {
public:
    KillableThread() = default;
    KillableThread(const KillableThread&) = delete;
    KillableThread& operator=(const KillableThread&) = delete;

    // The calling thread's, or null on a thread nobody kills.
    static KillableThread* Current() noexcept;
    // Makes this the calling thread's. A thread counts as in the module's code from its start.
    void Attach() noexcept;

    // The module's code on a killable thread: every operation, through the boundary guard.
    class InModuleCode {
    public:
        InModuleCode() noexcept : thread_(Current()) {
            if (thread_ == nullptr)
                return;
            // Left alive, it may touch nothing of the module's but this.
            if (thread_->leftAlive_.load())
                thread_->Park();
            thread_->depth_.fetch_add(1);
        }
        // On the way out to the client's code, a thread with a kill pending parks.
        ~InModuleCode() {
            if (thread_ != nullptr && thread_->depth_.fetch_sub(1) == 1 &&
                thread_->killPending_.load())
                thread_->Park();
        }
        InModuleCode(const InModuleCode&) = delete;
        InModuleCode& operator=(const InModuleCode&) = delete;

    private:
        KillableThread* const thread_;
    };

    // Where the thread holds nothing of the module's: the client's code it calls, and its wait
    // for work.
    class OutsideModuleCode {
    public:
        explicit OutsideModuleCode(KillableThread& thread) noexcept
            : thread_(thread), depth_(thread.depth_.exchange(0)) {
            if (thread_.killPending_.load())
                thread_.Park();
        }
        ~OutsideModuleCode() {
            if (thread_.leftAlive_.load())
                thread_.Park();
            thread_.depth_.store(depth_);
        }
        OutsideModuleCode(const OutsideModuleCode&) = delete;
        OutsideModuleCode& operator=(const OutsideModuleCode&) = delete;

    private:
        KillableThread& thread_;
        const long depth_;
    };

    // The client's code entered past the thread's last point to park, once a message has gone
    // out that only the end of this code may follow. A kill that came pending meanwhile lets
    // the run start: the thread parks as the run returns, before it is back in the module's
    // code, or the kill's limit cuts the run.
    class CommittedClientCode {
    public:
        explicit CommittedClientCode(KillableThread& thread) noexcept
            : thread_(thread), depth_(thread.depth_.exchange(0)) {}
        ~CommittedClientCode() {
            if (thread_.killPending_.load())
                thread_.Park();
            thread_.depth_.store(depth_);
        }
        CommittedClientCode(const CommittedClientCode&) = delete;
        CommittedClientCode& operator=(const CommittedClientCode&) = delete;

    private:
        KillableThread& thread_;
        const long depth_;
    };

    // From the thread that stops it: kills the thread, at once if it stands outside the
    // module's code, or else once it has left that code and parked, waiting at most limitMs
    // in all. A thread that ends by itself meanwhile is left to end. Never while it may hold
    // the lock of a heap the module or its owner needs: those are held across the kill. A
    // thread that keeps one for the whole limit, stuck inside a heap call, is left alive
    // instead, and the answer is false. getContext is GetThreadContext's shape, so a test can
    // make it fail.
    typedef BOOL(WINAPI* GetContextFunction)(HANDLE, LPCONTEXT);
    [[nodiscard]] bool Kill(HANDLE thread, DWORD limitMs,
                            GetContextFunction getContext = &::GetThreadContext);
    // Left alive by Kill. It parks where it next enters or leaves the module's code, so what it
    // can still touch is this object, the object whose operation it calls and the module: each
    // must stay.
    bool LeftAlive() const noexcept { return leftAlive_.load(); }

private:
    enum class Step { kKilled, kInModuleCode, kHeapsBusy };
    // Kills the thread if it stands outside the module's code, or if force, once it stands
    // outside the heaps' code too; the heaps are held across.
    Step KillWithHeapsHeld(HANDLE thread, const TickDeadline& deadline, ModuleHold& module,
                           GetContextFunction getContext, bool force);
    // The failures of ResumeThread and GetThreadContext, noted once nothing is held.
    static void NoteResume(HANDLE thread) noexcept;
    static void NoteContext(bool read, DWORD error) noexcept;
    // Signals the parking and waits, holding nothing, to be killed.
    [[noreturn]] void Park() noexcept;

    std::atomic<long> depth_{1};
    std::atomic<bool> killPending_{false};
    std::atomic<bool> leftAlive_{false};
    // Made with the thread's object, so that one left alive still finds it.
    ManualEvent parked_;
};
