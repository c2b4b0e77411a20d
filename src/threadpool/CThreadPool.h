#pragma once
#include "frame/Compiler.h"
#include "frame/ILogicObjectImpl.h"
#include "quenfar/ClassIds.h"
#include "quenfar/IThreadPool.h"
#include "threadpool/CCompletionWindow.h"
#include "threadpool/CJobQueue.h"
#include "threadpool/CThreadPoolApi.h"
#include "threadpool/CThreadPoolCallBack.h"
#include "threadpool/CThreadPoolDefaultLogOutput.h"
#include "threadpool/CWorkerTable.h"
#include "threadpool/ThreadFate.h"
#include "win32/Semaphore.h"
#include "win32/UniqueHandle.h"

#include <atomic>
#include <cstdarg>
#include <memory>
#include <vector>

// Runs the client's jobs on a self-sizing set of worker threads; everything that must reach
// the client crosses to the owner thread as a message to the pool's hidden window.
class CThreadPool : public ILogicObjectImpl<quenfar::kThreadPoolClass, 1, CThreadPool, IThreadPool>,
                    public IThreadPoolCallBackInterface {
public:
    static constexpr char kClassName[] = "CThreadPool";

    // The module's pools make their calls through the real API; a unit test may hand in a
    // table of its own.
    explicit CThreadPool(const CThreadPoolApi& api = CThreadPoolApi::Real());
    ~CThreadPool() override;

    // A pool still running is stopped first. The object goes once no thread that Finalize gave
    // up on still runs: the last of them to leave frees it.
    void Release() override;

    // The operations below belong to the owner thread, the one that called Initialize; a
    // call from another thread is written to the debugger output and then carried out.

    I32 Initialize(IThreadLog* log) override;
    void Finalize() override;
    I32 AddJob(IThreadWorker* worker, U32 param, U32 autoDelete,
               IThreadWorkerCallBack* callback) override;
    void UnregisterCallBack(IThreadWorker* worker, IThreadWorkerCallBack* callback) override;

    I32 Notify(IThreadWorker* worker, IThreadWorkerCallBack* callback, U32 value1,
               U32 value2) override;
    I32 Log(char* text) override;

    // A queued job's hold on its worker's registration (CThreadPoolCallBack::Acquire); 0 for none.
    virtual CThreadPoolCallBack::Hold RegisterCallBack(IThreadWorker* worker,
                                                       IThreadWorkerCallBack* callback);

    // For the unit tests, which look into a pool they made themselves; no client reaches
    // these, and the pool's own code does not use them.
    I32 ThreadCountForTesting();
    // No job queued and no thread running one: whatever the jobs so far post is on its way.
    bool IdleForTesting();
    // A signal without a job, for a worker that waits: the thread that wakes finds the queue
    // empty and waits again.
    void WakeIdleWorkerForTesting();
    HWND WindowForTesting() const { return window_.Hwnd(); }
    // Threads a Finalize gave up on that have not left yet.
    long ThreadsGivenUpForTesting() const { return lives_.load() - 1; }

private:
    typedef CJobQueue::Job JobRecord;

    // The manager thread's own, for one run of the pool: its stop and its wake outlive a
    // restart, should Finalize give the manager up. Its stretch is its whole life.
    struct ManagerStart : ThreadFate {
        explicit ManagerStart(CThreadPool* owner) : pool(owner) {}
        CThreadPool* const pool;
        HMODULE module = nullptr;
        std::atomic<bool> stop{false};
        Semaphore wake;
    };

    static unsigned __stdcall ManagerEntry(void* block);
    static unsigned __stdcall WorkerEntry(void* block);
    // A thread's life in the pool, up to its last word; the entries only end the thread.
    static void ServeAsManager(ManagerStart& start);
    static void ServeAsWorker(WorkerStart& start);
    void ManagerLoop(ManagerStart& self);
    // False when Finalize gave the thread up inside a job's Run.
    bool WorkerLoop(WorkerStart& start);
    // Takes the front job into the thread's hands, and a copy of its record into job; false
    // when the queue is empty.
    bool TakeJob(WorkerStart& start, JobRecord& job);
    // The thread's taken job, from its begin message to its release; kept tells whether there
    // was no window to carry the release, givenUp whether Finalize gave the thread up inside
    // the Run, and then nothing after the Run happened.
    I32 RunJob(WorkerStart& start, const JobRecord& job, bool& kept, bool& givenUp);
    // A thread given up leaves the pool for good; so does the client's Release. The last one
    // frees the object.
    void DropLife();

    I32 Start(IThreadLog* log);
    // Finalize's steps, in their order.
    void Stop();
    void StopManager();
    // One close job for every thread the table holds, retired ones included.
    void AskWorkersToLeave();
    // Waits a bounded time for each thread, and gives up on one that does not end.
    void EndWorkers();
    // After the wait for a thread ran out: true when the thread is given up inside its job's
    // Run (own: the caller's thread, which that Run called Finalize from), false when it has
    // ended meanwhile.
    bool GiveUpWorker(CWorkerTable::Record& record, bool own);
    // The manager's block, and with it its wake, closed; or kept for a manager given up.
    void DropManager();
    void Discard(const CJobQueue::Jobs& discarded);

    I32 QueueJob(IThreadWorker* worker, U32 param, U32 autoDelete, IThreadWorkerCallBack* callback);
    // A cheap, always-on check of the owner-thread rule; a breach gets one debugger line.
    void CheckOwnerThread(const char* operation) const;

    // Starts a thread suspended through the table's entry; null when none came.
    static HANDLE StartThread(CThreadPoolApi::StartThread start, unsigned(__stdcall* entry)(void*),
                              void* argument, unsigned* threadId);
    void CreateWorkers(int count, const std::atomic<bool>& stop);
    void ReleaseFinishedThreads(const std::atomic<bool>& stop);
    void QueueCloseJobs(int count, const std::atomic<bool>& stop);
    // Queued unless stop is set (looked at under the jobs lock); null for Finalize's own.
    void QueueCloseJob(const std::atomic<bool>* stop);
    // A worker's own state, and its line.
    void ChangeState(U32 threadId, I32 state);
    // Per-job messages do not vanish: posted, or spilled when the owner's queue is full. False
    // only when the pool has no window to send them to.
    // slot is where the message waits should it have to; a message without one (a close job's
    // release) is dropped instead.
    bool PostJobMessage(UINT message, WPARAM wParam, LPARAM lParam,
                        CSpilledMessageList::Slot* slot);
    // Releases, on the owner thread, the auto-delete jobs that ran while there was no window.
    void ReleaseFinishedWithoutWindow();
    void SignalManager();

    void DirectLine(const char* format, ...) QF_PRINTF(2, 3);
    void PostedLine(const char* format, ...) QF_PRINTF(2, 3);
    // A formatted line in a new array from malloc, or null when there is no window to post it
    // to or memory is out.
    char* MakeLine(const char* format, ...) QF_PRINTF(2, 3);
    char* MakeLineV(const char* format, va_list args);

    const CThreadPoolApi api_;
    CJobQueue queue_;
    CWorkerTable workers_;
    std::atomic<I32> running_{0};
    std::atomic<I32> stop_{0};
    // This run's manager; written only on the owner thread while no worker of the run signals
    // it (before they start, after they have ended or been given up).
    std::unique_ptr<ManagerStart> manager_;
    UniqueHandle managerThread_;
    CCompletionWindow window_;
    IThreadLog* log_ = nullptr;
    CThreadPoolDefaultLogOutput defaultLog_;

    // Several AddJob calls (or new and leaving threads that find work waiting) between two
    // manager cycles make one wake; the flag spares them the release of a semaphore that is
    // already signalled.
    std::atomic<LONG> managerSignalled_{0};
    std::atomic<DWORD> ownerThread_{0};
    // The client's hold on the object, and one for each thread given up that still runs.
    std::atomic<long> lives_{1};
    // The blocks of threads given up: what such a thread may still look at. The owner
    // thread's while the pool is the client's; freed with the object.
    std::vector<std::unique_ptr<ThreadFate>> givenUp_;
    // The client's misuse, said once: Initialize since the last Finalize, and a second
    // Initialize of a running pool already written. The owner thread's alone.
    bool finalizeOwed_ = false;
    bool initializedAgainWritten_ = false;
};
