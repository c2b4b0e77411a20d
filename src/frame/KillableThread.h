#pragma once
#include <windows.h>

#include <atomic>

// A thread of the module that a shutdown may have to kill. It counts how deep it is in the
// module's own code, where a kill could leave a lock held or a message half booked, and it is
// killed only while the count is 0: while it runs the client's code or waits holding nothing.
class KillableThread {
public:
    KillableThread() noexcept = default;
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
            if (thread_ != nullptr)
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
        ~OutsideModuleCode() { thread_.depth_.store(depth_); }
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
    // for that. A thread that ends by itself meanwhile is left to end. getContext is
    // GetThreadContext's shape, so a test can make it fail.
    typedef BOOL(WINAPI* GetContextFunction)(HANDLE, LPCONTEXT);
    void Kill(HANDLE thread, DWORD limitMs, GetContextFunction getContext = &::GetThreadContext);

private:
    // Signals the parking and waits, holding nothing, to be killed.
    [[noreturn]] void Park() noexcept;

    std::atomic<long> depth_{1};
    std::atomic<bool> killPending_{false};
    std::atomic<HANDLE> parked_{nullptr};
};
