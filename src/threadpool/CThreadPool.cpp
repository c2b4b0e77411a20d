#include "threadpool/CThreadPool.h"

#include "frame/BoundaryGuard.h"
#include "frame/BoundedFormat.h"
#include "frame/DebugTrace.h"
#include "frame/IgnoredFailure.h"
#include "threadpool/CCloseThreadWorker.h"
#include "threadpool/CPostedMessageLedger.h"
#include "threadpool/CThreadPoolCallBack.h"
#include "threadpool/LogText.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <new>
#include <optional>

namespace {
const LONG kManagerSemaphoreMax = 1;
const int kThreadsPerStep = 2;
const I32 kGrowWhileBelow = 64;
const I32 kRetireWhileAbove = 2;
const DWORD kManagerStopMs = 3000;
// A terminated thread is gone only once its handle is signalled.
const DWORD kTerminatedWaitMs = 1000;
const size_t kLineSize = 512;

// Gives back the hold AddJob took, unless the job reached the queue.
class HoldUndo {
public:
    HoldUndo() = default;
    ~HoldUndo() { CThreadPoolCallBack::Instance().Withdraw(worker_, hold_); }
    HoldUndo(const HoldUndo&) = delete;
    HoldUndo& operator=(const HoldUndo&) = delete;
    void Arm(IThreadWorker* worker, CThreadPoolCallBack::Hold hold) {
        worker_ = worker;
        hold_ = hold;
    }
    void Dismiss() { hold_ = 0; }

private:
    IThreadWorker* worker_ = nullptr;
    CThreadPoolCallBack::Hold hold_ = 0;
};
} // namespace

CThreadPool::CThreadPool(const CThreadPoolApi& api) : api_(api), window_(api) {}

CThreadPool::~CThreadPool() {
    // Pending notices still reach their callbacks, on this thread, before anything goes.
    window_.Destroy();
}

void CThreadPool::Release() {
    Guarded("CThreadPool::Release", [&] {
        CheckOwnerThread("CThreadPool::Release");
        // A Finalize that client code left midway (its log or a job's Release raised) left
        // threads behind that still use the pool.
        if (running_ != 0 || managerThread_ || !workers_.AfterManager().empty())
            Stop();
        ReleaseFinishedWithoutWindow();
        // Here, inside the guard, not only in the destructor: the pending notices it hands on
        // reach client code, and an exception from there must not meet a noexcept destructor.
        window_.Destroy();
        // A thread left alive may still call in from its job: the object stays.
        if (!threadsLeftAlive_)
            EndReleased(this);
    });
}

I32 CThreadPool::Initialize(IThreadLog* log) {
    return Guarded("CThreadPool::Initialize", 0, [&] { return Start(log); });
}

void CThreadPool::Finalize() {
    Guarded("CThreadPool::Finalize", [&] {
        CheckOwnerThread("CThreadPool::Finalize");
        Stop();
    });
}

I32 CThreadPool::AddJob(IThreadWorker* worker, U32 param, U32 autoDelete,
                        IThreadWorkerCallBack* callback) {
    // A job that could not be queued leaves nothing behind, and stays the caller's.
    return Guarded("CThreadPool::AddJob", 0,
                   [&] { return QueueJob(worker, param, autoDelete, callback); });
}

void CThreadPool::UnregisterCallBack(IThreadWorker* worker, IThreadWorkerCallBack* callback) {
    Guarded("CThreadPool::UnregisterCallBack", [&] {
        CheckOwnerThread("CThreadPool::UnregisterCallBack");
        if (worker != nullptr && callback != nullptr)
            CThreadPoolCallBack::Instance().Unregister(worker, callback);
    });
}

CThreadPoolCallBack::Hold CThreadPool::RegisterCallBack(IThreadWorker* worker,
                                                        IThreadWorkerCallBack* callback) {
    return CThreadPoolCallBack::Instance().Acquire(worker, callback);
}

I32 CThreadPool::Notify(IThreadWorker* worker, IThreadWorkerCallBack* callback, U32 value1,
                        U32 value2) {
    return Guarded("CThreadPool::Notify", 0, [&]() -> I32 {
        if (!window_.Exists())
            return 0;
        std::unique_ptr<NoticeRecord> notice(new (std::nothrow)
                                                 NoticeRecord{callback, worker, value1, value2});
        if (!notice)
            return 0;
        window_.Send(WM_THREADPOOL_NOTIFY, reinterpret_cast<WPARAM>(notice.get()), 0);
        notice.release(); // the handler frees it
        return 1;
    });
}

I32 CThreadPool::Log(char* text) {
    return Guarded("CThreadPool::Log", 0, [&]() -> I32 {
        if (text == nullptr || !window_.Exists())
            return 0;
        return window_.PostUnlessSpilled(WM_THREADPOOL_LOG, reinterpret_cast<WPARAM>(text), 0) ? 1
                                                                                               : 0;
    });
}

I32 CThreadPool::Start(IThreadLog* log) {
    if (running_ != 0)
        return 1;
    ownerThread_.store(::GetCurrentThreadId(), std::memory_order_relaxed);
    log_ = log != nullptr ? log : &defaultLog_;
    stop_.store(0);
    managerSignalled_.store(0);

    // A restarted pool keeps the window it made the first time.
    bool complete = true;
    if (!window_.Exists() && !window_.Create()) {
        DirectLine("createwindow fail!\n");
        complete = false;
    }

    bool started = queue_.Open(api_.createSemaphore) &&
                   managerSemaphore_.Create(0, kManagerSemaphoreMax, api_.createSemaphore);
    if (started) {
        unsigned threadId = 0;
        HANDLE thread = StartThread(api_.startManager, &CThreadPool::ManagerEntry, this, &threadId);
        if (thread != nullptr) {
            managerThread_.Reset(thread);
            QF_NOTE_FAILURE("ResumeThread", api_.resumeThread(thread) != static_cast<DWORD>(-1));
        } else {
            started = false;
        }
    }
    if (!started) {
        // Without both semaphores and the manager nothing could run; a wait on a missing
        // semaphore would return at once and spin, so the pool stays stopped.
        queue_.Close();
        managerSemaphore_.Close();
        return 0;
    }
    // Only a pool that runs hands its window a log; one that failed leaves it without.
    window_.SetLog(log_);
    running_ = 1;
    // Without a window the jobs still run, but nothing comes back.
    return complete ? 1 : 0;
}

void CThreadPool::Stop() {
    DirectLine("Begin Finalize\n");
    running_ = 0;
    stop_.store(1);
    StopManager();
    AskWorkersToLeave();
    EndWorkers();
    const CJobQueue::Jobs discarded = TakeBackJobs();
    // A thread left alive comes back to its block: it stays.
    for (auto& entry : workers_.AfterManager())
        if (entry.second.start->killable.LeftAlive())
            (void)entry.second.start.release();
    workers_.ClearAfterManager();
    ReleaseFinishedWithoutWindow();
    // What the threads could not post waits in the spill list, behind what is queued, for
    // the owner's next pump or the window's destruction.
    queue_.Close();
    managerSemaphore_.Close();
    Discard(discarded);
    log_ = nullptr;
    window_.SetLog(nullptr);
}

void CThreadPool::StopManager() {
    managerSemaphore_.Release(1);
    if (!managerThread_)
        return;
    if (::WaitForSingleObject(managerThread_.Get(), kManagerStopMs) == WAIT_TIMEOUT) {
        ::TerminateThread(managerThread_.Get(), 1);
        ::WaitForSingleObject(managerThread_.Get(), kTerminatedWaitMs);
    }
    managerThread_.Reset();
}

void CThreadPool::AskWorkersToLeave() {
    // The manager has ended: from here on only this thread changes the table's shape. The
    // table still holds every thread that has not been seen to end, retired ones included.
    for (size_t i = 0; i < workers_.AfterManager().size(); ++i)
        QueueCloseJob();
}

void CThreadPool::EndWorkers() {
    bool terminated = false;
    for (auto& entry : workers_.AfterManager()) {
        CWorkerTable::Record& record = entry.second;
        const DWORD result = ::WaitForSingleObject(
            record.handle.Get(), terminated ? api_.laterWorkerStopMs : api_.firstWorkerStopMs);
        if (result == WAIT_OBJECT_0) {
            DirectLine("one over\n");
        } else if (result == WAIT_ABANDONED) {
            DirectLine("one WAIT_ABANDONED\n");
        } else if (result == WAIT_TIMEOUT) {
            DirectLine("kill one\n");
            // Never inside the module's code, where it could leave a lock held or a message
            // half booked; getting out of it may take up to the same time again.
            const bool killed = record.start->killable.Kill(
                record.handle.Get(), terminated ? api_.laterWorkerStopMs : api_.firstWorkerStopMs,
                api_.getThreadContext);
            terminated = true;
            if (killed)
                ::WaitForSingleObject(record.handle.Get(), kTerminatedWaitMs);
            else
                threadsLeftAlive_ = true;
        }
        record.handle.Reset();
    }
}

CJobQueue::Jobs CThreadPool::TakeBackJobs() {
    CThreadPoolCallBack& registry = CThreadPoolCallBack::Instance();
    CJobQueue::Jobs back;
    for (auto& entry : workers_.AfterManager()) {
        WorkerStart& start = *entry.second.start;
        CriticalSection::Lock lock(start.queue.Lock());
        if (start.taken.empty())
            continue;
        if (start.committed) {
            // Cut inside its Run: its end never comes, the worker's other jobs keep their holds,
            // and the object, in an unknown state, is left alone.
            registry.Withdraw(start.taken.front().worker, start.taken.front().hold);
            start.taken.clear();
        } else {
            back.splice(back.end(), start.taken);
        }
    }
    CJobQueue::Jobs queued = queue_.TakeAll();
    back.splice(back.end(), queued);
    return back;
}

void CThreadPool::Discard(const CJobQueue::Jobs& discarded) {
    CThreadPoolCallBack& registry = CThreadPoolCallBack::Instance();
    for (const JobRecord& job : discarded) {
        registry.Withdraw(job.worker, job.hold);
        if (job.autoDelete != 0 && job.worker != nullptr)
            job.worker->Release();
    }
}

I32 CThreadPool::QueueJob(IThreadWorker* worker, U32 param, U32 autoDelete,
                          IThreadWorkerCallBack* callback) {
    CheckOwnerThread("CThreadPool::AddJob");
    if (running_ == 0 || worker == nullptr)
        return 0;
    // Every job writes this line: the text needs no formatting.
    if (log_ != nullptr)
        log_->Output("add a new job\n");
    // The queue's record is made first: once the job is registered, queueing cannot fail.
    CJobQueue::Jobs record(1, JobRecord{worker, param, autoDelete, callback, 0});
    HoldUndo undo;
    // Without a window no end would ever give the hold back, and a stale entry would silence a
    // later job that happens to get the same address.
    if (window_.Exists()) {
        record.front().hold = RegisterCallBack(worker, callback);
        undo.Arm(worker, record.front().hold);
    }
    LONG wakes = 0;
    {
        // The worker has its interfaces before it is queued, on the caller's thread; a run of it
        // still going on may see them change.
        CriticalSection::Lock lock(queue_.Lock());
        worker->SetPoolCallBack(this);
        worker->SetWorkerCallBack(callback);
        wakes = queue_.Push(record);
    }
    undo.Dismiss();
    SignalManager();
    queue_.Wake(wakes);
    return 1;
}

void CThreadPool::CheckOwnerThread(const char* operation) const {
    const DWORD owner = ownerThread_.load(std::memory_order_relaxed);
    const DWORD caller = ::GetCurrentThreadId();
    if (owner != 0 && owner != caller)
        DebugTrace("Quenfar.dll: %s called on thread %lu; the pool's owner thread is %lu\n",
                   operation, static_cast<unsigned long>(caller),
                   static_cast<unsigned long>(owner));
}

HANDLE CThreadPool::StartThread(CThreadPoolApi::StartThread start,
                                unsigned(__stdcall* entry)(void*), void* argument,
                                unsigned* threadId) {
    return reinterpret_cast<HANDLE>(start(nullptr, 0, entry, argument, CREATE_SUSPENDED, threadId));
}

void CThreadPool::WakeIdleWorkerForTesting() {
    queue_.WakeIdle();
}

I32 CThreadPool::ThreadCountForTesting() {
    return workers_.Count();
}

bool CThreadPool::IdleForTesting() {
    // A worker says it is working before it takes a job, and waiting only after it has
    // posted the job's last message.
    return queue_.Empty() && !workers_.AnyWorking();
}

unsigned __stdcall CThreadPool::ManagerEntry(void* pool) {
    Guarded("CThreadPool::ManagerEntry", [&] { static_cast<CThreadPool*>(pool)->ManagerLoop(); });
    return 0;
}

unsigned __stdcall CThreadPool::WorkerEntry(void* block) {
    // The block belongs to the thread's record, which stays until the thread has ended.
    WorkerStart* start = static_cast<WorkerStart*>(block);
    start->killable.Attach();
    CThreadPool* pool = start->pool;
    const U32 threadId = start->threadId;
    void (*const leaving)() = pool->api_.workerLeavingForTesting;
    Guarded("CThreadPool::WorkerEntry", [&] { pool->WorkerLoop(start); });
    // However the loop ended, the manager must see the thread go; and at once, while work is
    // left that no thread is on its way to.
    Guarded("CThreadPool::WorkerEntry", [&] {
        pool->ChangeState(threadId, THREAD_STATE_EXITED);
        if (pool->stop_.load() == 0 && pool->queue_.WorkUnclaimed())
            pool->SignalManager();
    });
    if (leaving != nullptr)
        leaving();
    return 0;
}

void CThreadPool::ManagerLoop() {
    CreateWorkers(kThreadsPerStep);
    for (;;) {
        if (stop_.load() != 0)
            return;
        ::WaitForSingleObject(managerSemaphore_.Get(), api_.managerCycleMs);
        managerSignalled_.store(0);
        ReleaseFinishedThreads();
        if (stop_.load() != 0)
            return;
        const I32 count =
            workers_.Count([&](I32 now) { PostedLine("now thread count is =%d \n", now); });
        switch (workers_.AssessLoad()) {
        case LOAD_BUSY:
            if (count < kGrowWhileBelow)
                CreateWorkers(kThreadsPerStep);
            break;
        case LOAD_IDLE:
            if (count > kRetireWhileAbove)
                QueueCloseJobs(1);
            break;
        default:
            break;
        }
    }
}

void CThreadPool::WorkerLoop(WorkerStart* start) {
    const U32 threadId = start->threadId;
    // The manager starts threads when the pool is busy. A new one that finds more work queued
    // than threads on their way to it has the manager look again at once, not a second later.
    bool firstPass = true;
    for (;;) {
        ChangeState(threadId, THREAD_STATE_WAITING);
        bool moreWaiting = false;
        const bool claimed = queue_.Claim(moreWaiting);
        if (!claimed) {
            DWORD waited = WAIT_FAILED;
            {
                const KillableThread::OutsideModuleCode idle(start->killable);
                waited = queue_.Wait();
            }
            if (waited != WAIT_OBJECT_0)
                return; // no semaphore to wait on: leave rather than spin
        }
        ChangeState(threadId, THREAD_STATE_WORKING);
        if (firstPass && claimed && moreWaiting)
            SignalManager();
        firstPass = false;
        JobRecord job;
        if (!TakeJob(*start, job))
            continue;
        bool kept = false;
        const I32 result = RunJob(*start, job, kept);
        CJobQueue::Jobs done; // the record's node, freed outside the lock
        {
            CriticalSection::Lock lock(start->queue.Lock());
            if (kept)
                start->queue.FinishedWithoutWindow(start->taken);
            else
                done.splice(done.end(), start->taken);
        }
        if (result == 0)
            return;
    }
}

bool CThreadPool::TakeJob(WorkerStart& start, JobRecord& job) {
    {
        // A thread with a kill pending takes no new job: it parks here.
        const KillableThread::OutsideModuleCode parkPoint(start.killable);
    }
    CriticalSection::Lock lock(start.queue.Lock());
    if (!start.queue.Take(start.taken))
        return false;
    job = start.taken.front();
    start.committed = false;
    return true;
}

I32 CThreadPool::RunJob(WorkerStart& start, const JobRecord& job, bool& kept) {
    const WPARAM worker = reinterpret_cast<WPARAM>(job.worker);
    const LPARAM hold = static_cast<LPARAM>(job.hold);
    {
        // The last point where the thread parks before the run: a kill pending now leaves the
        // job taken and not begun, and the shutdown discards it like a queued one.
        const KillableThread::OutsideModuleCode parkPoint(start.killable);
    }
    start.committed = true;
    if (job.callback != nullptr)
        PostJobMessage(WM_THREADPOOL_WORKERBEGIN, worker, hold);
    I32 result = 0;
    {
        // The client's code: a shutdown that must kill this thread does it in here.
        const KillableThread::CommittedClientCode client(start.killable);
        result = job.worker->Run(start.threadId, job.parameter);
    }
    if (job.callback != nullptr)
        PostJobMessage(WM_THREADPOOL_WORKEREND, worker, hold);
    kept = job.autoDelete != 0 && !PostJobMessage(WM_THREADPOOL_RELEASEWORKER, worker, 0);
    // The worker is not touched again.
    return result;
}

void CThreadPool::CreateWorkers(int count) {
    if (count < 1)
        count = 1;
    workers_.Add(
        count, this, queue_,
        [&](WorkerStart* start) {
            return StartThread(api_.startWorker, &CThreadPool::WorkerEntry, start,
                               &start->threadId);
        },
        [&](U32 threadId) { PostedLine("create new thread id=%d\n", static_cast<int>(threadId)); },
        [&](HANDLE thread) {
            QF_NOTE_FAILURE("ResumeThread", api_.resumeThread(thread) != static_cast<DWORD>(-1));
        });
}

void CThreadPool::ReleaseFinishedThreads() {
    workers_.ReleaseFinished(
        [&](U32 threadId) { PostedLine("release thread id=%d \n", static_cast<int>(threadId)); });
}

void CThreadPool::QueueCloseJobs(int count) {
    if (count < 1)
        count = 1;
    for (int i = 0; i < count; ++i)
        QueueCloseJob();
}

void CThreadPool::QueueCloseJob() {
    CJobQueue::Jobs record(1, JobRecord{nullptr, 0, 1, nullptr, 0});
    CCloseThreadWorker* worker = new (std::nothrow) CCloseThreadWorker();
    if (worker == nullptr)
        return;
    record.front().worker = worker;
    queue_.Append(record);
}

void CThreadPool::ChangeState(U32 threadId, I32 state) {
    // The line is made and booked before the lock is taken; only its post happens inside.
    std::unique_ptr<char[]> text(
        MakeLine("thread id=%d set new state %d\n", static_cast<int>(threadId), state));
    std::optional<CPostedMessageLedger::Booking> booking;
    if (text)
        booking.emplace(WM_THREADPOOL_LOG, reinterpret_cast<WPARAM>(text.get()), kModuleLogText);
    workers_.ChangeState(threadId, state, [&] {
        if (booking && window_.PostUnlessSpilled(*booking))
            (void)text.release(); // the window frees it
    });
}

bool CThreadPool::PostJobMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // No pool thread waits on the owner's queue: what cannot be posted now is spilled.
    if (!window_.Exists())
        return false;
    window_.Send(message, wParam, lParam);
    return true;
}

void CThreadPool::ReleaseFinishedWithoutWindow() {
    for (const JobRecord& job : queue_.TakeFinishedWithoutWindow())
        job.worker->Release();
}

void CThreadPool::SignalManager() {
    // Not reported: a manager semaphore already signalled refuses the release, as meant.
    if (managerSignalled_.exchange(1) == 0)
        managerSemaphore_.Release(1);
}

void CThreadPool::DirectLine(const char* format, ...) {
    if (log_ == nullptr)
        return;
    char line[kLineSize];
    va_list args;
    va_start(args, format);
    FormatBounded(line, sizeof line, format, args);
    va_end(args);
    log_->Output(line);
}

char* CThreadPool::MakeLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* text = MakeLineV(format, args);
    va_end(args);
    return text;
}

char* CThreadPool::MakeLineV(const char* format, va_list args) {
    if (!window_.Exists())
        return nullptr; // Log would refuse it anyway
    char* text = new (std::nothrow) char[kLineSize];
    if (text != nullptr)
        FormatBounded(text, kLineSize, format, args);
    return text;
}

void CThreadPool::PostedLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* text = MakeLineV(format, args);
    va_end(args);
    if (text == nullptr)
        return;
    // Posted as the pool's own, so the window frees it without looking for its heap.
    if (!window_.Exists() || !window_.PostUnlessSpilled(
                                 WM_THREADPOOL_LOG, reinterpret_cast<WPARAM>(text), kModuleLogText))
        delete[] text;
}
