#pragma once
#include "frame/Compiler.h"
#include "frame/ILogicObjectImpl.h"
#include "frame/KillableThread.h"
#include "quenfar/ClassIds.h"
#include "quenfar/IThreadPool.h"
#include "threadpool/CCompletionWindow.h"
#include "threadpool/CThreadPoolApi.h"
#include "threadpool/CThreadPoolCallBack.h"
#include "threadpool/CThreadPoolDefaultLogOutput.h"
#include "threadpool/PoolLoad.h"
#include "win32/CriticalSection.h"
#include "win32/Semaphore.h"
#include "win32/UniqueHandle.h"

#include <atomic>
#include <cstdarg>
#include <list>
#include <map>
#include <memory>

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

    // A pool still running is stopped first, so no thread is left on a destroyed pool.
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

private:
    struct JobRecord {
        IThreadWorker* worker;
        U32 parameter;
        U32 autoDelete;
        IThreadWorkerCallBack* callback;
        // Its hold on the worker's registration, given back by its end or its withdrawal.
        CThreadPoolCallBack::Hold hold;
    };
    // Handed to a new thread; the thread-creation call writes the ID word.
    struct ThreadStart {
        explicit ThreadStart(CThreadPool* owner) : pool(owner) {}
        CThreadPool* pool;
        unsigned threadId = 0;
        // The job the thread has taken, until it has run: a shutdown that kills the thread
        // finds it here. Under jobsLock_.
        std::list<JobRecord> taken;
        // Set by the thread once the taken job's begin may go out: from there it is run, or cut
        // by a kill inside its Run.
        std::atomic<bool> committed{false};
        // Where a shutdown that must kill the thread may do so.
        KillableThread killable;
    };
    struct ThreadRecord {
        UniqueHandle handle;
        U32 threadId = 0;
        I32 state = THREAD_STATE_CREATED;
        std::unique_ptr<ThreadStart> start;
    };
    typedef std::map<I32, ThreadRecord> ThreadTable;

    static unsigned __stdcall ManagerEntry(void* block);
    static unsigned __stdcall WorkerEntry(void* block);
    void ManagerLoop();
    void WorkerLoop(ThreadStart* start);
    // A queued job that no thread is on its way to yet becomes this thread's, and it goes to
    // take it without a wait; moreWaiting then tells whether such jobs are left. Otherwise the
    // thread counts as waiting, and the answer is false.
    bool ClaimQueuedJob(bool& moreWaiting);
    // Jobs are queued that no thread is on its way to, and the pool is not stopping.
    bool WorkWaitsForAThread();
    // Takes the front job into the thread's hands; false when the queue is empty.
    bool TakeJob(ThreadStart& start);
    // The thread's taken job, from its begin message to its release; kept tells whether there
    // was no window to carry the release.
    I32 RunJob(ThreadStart& start, const JobRecord& job, bool& kept);
    // After the threads have ended or been killed: the jobs they had taken and not begun, in
    // their order, for the discard; a killed run's hold is given back.
    std::list<JobRecord> TakenBack();
    // Under jobsLock_, once count jobs have joined the queue: how many waiting workers to wake
    // for them, one each while there are any. The others are taken by a worker that comes back
    // from a job, or by a new thread.
    LONG WakesFor(size_t count);

    I32 Start(IThreadLog* log);
    void Stop();
    I32 QueueJob(IThreadWorker* worker, U32 param, U32 autoDelete, IThreadWorkerCallBack* callback);
    // A cheap, always-on check of the owner-thread rule; a breach gets one debugger line.
    void CheckOwnerThread(const char* operation) const;

    // Starts a thread suspended on the block, through the table's entry; null when none came.
    static HANDLE StartThread(CThreadPoolApi::StartThread start, unsigned(__stdcall* entry)(void*),
                              ThreadStart* block);
    void CreateWorkers(int count);
    void ReleaseFinishedThreads();
    PoolLoad AssessLoad();
    void QueueCloseJobs(int count);
    void QueueCloseJob();
    // A worker's own state, and its line, under the threads lock.
    void ChangeState(U32 threadId, I32 state);
    // Per-job messages do not vanish: posted, or spilled when the owner's queue is full. False
    // only when the pool has no window to send them to.
    bool PostJobMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Releases, on the owner thread, the auto-delete jobs that ran while there was no window.
    void ReleaseFinishedWithoutWindow();
    void SignalManager();

    void DirectLine(const char* format, ...) QF_PRINTF(2, 3);
    void PostedLine(const char* format, ...) QF_PRINTF(2, 3);
    // A formatted line in a new array, or null when there is no window to post it to.
    char* MakeLine(const char* format, ...) QF_PRINTF(2, 3);
    char* MakeLineV(const char* format, va_list args);

    const CThreadPoolApi api_;
    Semaphore jobsSemaphore_;
    Semaphore managerSemaphore_;
    // Held for every use of jobs_ and finishedWithoutWindow_, and while AddJob hands a worker
    // its interfaces.
    CriticalSection jobsLock_;
    // Held by the manager for every use of threads_ and threadCount_, and by a worker for its
    // own record's state. Stop goes without it: it reads them once the manager has ended, and
    // empties them once every thread has ended or been killed, and a killed thread may have
    // left it held.
    CriticalSection threadsLock_;
    // A list, so that a job's record is made before AddJob changes anything.
    std::list<JobRecord> jobs_;
    // Auto-delete jobs that ran with no window to carry their release; under jobsLock_. Their
    // records move here from the queue, so keeping one allocates nothing.
    std::list<JobRecord> finishedWithoutWindow_;
    // Workers that wait, or are about to, on the jobs semaphore with no signal meant for them yet;
    // and queued jobs that a thread is already on its way to take, woken for them or come back
    // from a job. A job is signalled only to a waiting worker, so the semaphore is released only
    // when somebody waits for it. Both under jobsLock_.
    size_t waitingWorkers_ = 0;
    size_t claimedJobs_ = 0;
    ThreadTable threads_;
    std::atomic<I32> running_{0};
    std::atomic<I32> stop_{0};
    I32 threadCount_ = 0;
    UniqueHandle managerThread_;
    CCompletionWindow window_;
    IThreadLog* log_ = nullptr;
    CThreadPoolDefaultLogOutput defaultLog_;

    // Several AddJob calls (or new and leaving threads that find work waiting) between two
    // manager cycles make one wake; the flag spares them the release of a semaphore that is
    // already signalled.
    std::atomic<LONG> managerSignalled_{0};
    std::atomic<DWORD> ownerThread_{0};
};
