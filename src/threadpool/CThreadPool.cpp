#include "threadpool/CThreadPool.h"

#include "frame/BoundaryGuard.h"
#include "frame/BoundedFormat.h"
#include "frame/DebugTrace.h"
#include "frame/IgnoredFailure.h"
#include "threadpool/CCloseThreadWorker.h"
#include "threadpool/CPostedMessageLedger.h"
#include "threadpool/CThreadPoolCallBack.h"
#include "threadpool/DroppedForMemory.h"
#include "threadpool/LogText.h"
#include "threadpool/ModuleReference.h"
#include "threadpool/PoolMemory.h"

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
// A thread found in the module's own code when its wait ran out is on its way to its end or
// to its next job's Run; it is looked at again this often.
const DWORD kOnItsWayMs = 1;
const size_t kLineSize = 512;
// Records made in advance: a worker for each thread the pool may hold and one being filed; a
// close job for each of them, for the manager's retiring and Finalize's.
const size_t kSpareWorkerRecords = kGrowWhileBelow + kThreadsPerStep + 4;
const size_t kSpareJobRecords = kSpareWorkerRecords + 4;

typedef CSpilledMessageList::JobSlots JobSlots;
struct DropSlots {
    void operator()(JobSlots* slots) const noexcept { JobSlots::Drop(slots); }
};
typedef std::unique_ptr<JobSlots, DropSlots> HeldSlots;

struct FreeText {
    void operator()(char* text) const noexcept { PoolMemory::Free(text); }
};

// A job's Run, the stretch in which Finalize may give its thread up; whether it did is known
// once the Run has returned, or unwound.
class InRun {
public:
    InRun(ThreadFate& fate, bool& givenUp)
        : fate_(fate), givenUp_(givenUp), entered_(fate.Enter()) {
        givenUp_ = !entered_;
    }
    ~InRun() {
        if (entered_)
            givenUp_ = !fate_.Leave();
    }
    InRun(const InRun&) = delete;
    InRun& operator=(const InRun&) = delete;
    // False when the thread was given up before the Run could start.
    bool Entered() const { return entered_; }

private:
    ThreadFate& fate_;
    bool& givenUp_;
    const bool entered_;
};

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
        if (finalizeOwed_) {
            finalizeOwed_ = false;
            DebugTrace("Quenfar.dll: CThreadPool::Release of pool 0x%08x, which was initialized "
                       "and not finalized; Release stops what still runs\n",
                       PointerValue(static_cast<IThreadPool*>(this)));
        }
        // A Finalize that client code left midway (its log or a job's Release raised) left
        // threads behind that still use the pool.
        if (running_ != 0 || managerThread_ || !workers_.AfterManager().empty())
            Stop();
        ReleaseFinishedWithoutWindow();
        // Here, inside the guard, not only in the destructor: the pending notices it hands on
        // reach client code, and an exception from there must not meet a noexcept destructor.
        window_.Destroy();
        DropLife();
    });
}

void CThreadPool::DropLife() {
    if (lives_.fetch_sub(1) == 1)
        EndReleased(this);
}

I32 CThreadPool::Initialize(IThreadLog* log) {
    return Guarded("CThreadPool::Initialize", 0, [&] {
        // A running pool ignores the call: the client has lost track of its pool.
        if (running_ != 0)
            DebugTraceOnce(initializedAgainWritten_,
                           "Quenfar.dll: CThreadPool::Initialize of pool 0x%08x, which runs "
                           "already; the call did nothing\n",
                           PointerValue(static_cast<IThreadPool*>(this)));
        else
            finalizeOwed_ = true;
        return Start(log);
    });
}

void CThreadPool::Finalize() {
    Guarded("CThreadPool::Finalize", [&] {
        CheckOwnerThread("CThreadPool::Finalize");
        finalizeOwed_ = false;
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
        // On the job's thread, where memory may be out: the notice is dropped then, and the job
        // hears so.
        NoticeBlock* notice = NoticeBlock::Make(NoticeRecord{callback, worker, value1, value2});
        if (!QF_NOTE_DROPPED("a notice (Notify answered 0)", notice != nullptr))
            return 0;
        // The handler frees it.
        window_.Send(WM_THREADPOOL_NOTIFY, reinterpret_cast<WPARAM>(&notice->record), 0,
                     notice->slot);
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

    manager_.reset(new ManagerStart(this));
    workers_.Prepare(kSpareWorkerRecords);
    bool started = queue_.Open(api_.createSemaphore, kSpareJobRecords) &&
                   manager_->wake.Create(0, kManagerSemaphoreMax, api_.createSemaphore);
    if (started) {
        unsigned threadId = 0;
        manager_->module = ModuleReference::Take();
        // Whatever holds it up, the manager may be given up: it touches nothing once stopped.
        (void)manager_->Enter();
        HANDLE thread =
            StartThread(api_.startManager, &CThreadPool::ManagerEntry, manager_.get(), &threadId);
        if (thread != nullptr) {
            managerThread_.Reset(thread);
            QF_NOTE_FAILURE("ResumeThread", api_.resumeThread(thread) != static_cast<DWORD>(-1));
        } else {
            ModuleReference::GiveBack(manager_->module);
            started = false;
        }
    }
    if (!started) {
        // Without both semaphores and the manager nothing could run; a wait on a missing
        // semaphore would return at once and spin, so the pool stays stopped.
        queue_.Close();
        manager_.reset();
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
    // Every thread has ended or is given up inside a Run: what is queued, no thread took.
    const CJobQueue::Jobs discarded = queue_.TakeAll();
    workers_.Clear();
    ReleaseFinishedWithoutWindow();
    // What the threads could not post waits in the spill list, behind what is queued, for
    // the owner's next pump or the window's destruction.
    queue_.Close();
    DropManager();
    Discard(discarded);
    log_ = nullptr;
    window_.SetLog(nullptr);
}

void CThreadPool::StopManager() {
    if (manager_) {
        manager_->stop.store(true);
        manager_->wake.Release(1);
    }
    if (managerThread_) {
        if (::WaitForSingleObject(managerThread_.Get(), kManagerStopMs) == WAIT_TIMEOUT) {
            givenUp_.reserve(givenUp_.size() + 1);
            lives_.fetch_add(1);
            if (manager_->GiveUp() == ThreadFate::Verdict::kGivenUp) {
                givenUp_.push_back(std::move(manager_));
                DebugTrace("Quenfar.dll: the pool's manager thread did not end within %lu ms and "
                           "is left running; it stops at its next step, and the module stays "
                           "loaded until it has\n",
                           static_cast<unsigned long>(kManagerStopMs));
            } else {
                // Its last word is said: only its end is left, which needs nothing of ours.
                lives_.fetch_sub(1);
            }
        }
        managerThread_.Reset();
    }
    // A step the manager began before its stop, under the threads lock, is over; from here on
    // only this thread changes the table's shape.
    (void)workers_.WaitOutManager();
}

void CThreadPool::AskWorkersToLeave() {
    // The table still holds every thread that has not been seen to end, retired ones included.
    for (size_t i = 0; i < workers_.AfterManager().size(); ++i)
        QueueCloseJob(nullptr);
}

void CThreadPool::EndWorkers() {
    bool gaveUp = false;
    for (auto& entry : workers_.AfterManager()) {
        CWorkerTable::Record& record = entry.second;
        // Given up by a Finalize that client code left midway: the pool keeps its block.
        if (!record.start)
            continue;
        // A job that finalizes its own pool: its thread ends only once the job has returned.
        const bool own = record.threadId == ::GetCurrentThreadId();
        DWORD result = WAIT_TIMEOUT;
        if (!own)
            result = ::WaitForSingleObject(record.handle.Get(), gaveUp ? api_.laterWorkerStopMs
                                                                       : api_.firstWorkerStopMs);
        if (result == WAIT_TIMEOUT && !GiveUpWorker(record, own))
            result = WAIT_OBJECT_0;
        if (result == WAIT_OBJECT_0) {
            DirectLine("one over\n");
        } else if (result == WAIT_ABANDONED) {
            DirectLine("one WAIT_ABANDONED\n");
        } else if (result == WAIT_TIMEOUT) {
            DirectLine("kill one\n");
            gaveUp = true;
        }
        record.handle.Reset();
    }
}

bool CThreadPool::GiveUpWorker(CWorkerTable::Record& record, bool own) {
    WorkerStart& start = *record.start;
    givenUp_.reserve(givenUp_.size() + 1);
    // Its time is up: it takes no further job.
    start.leaving.store(true);
    const DWORD began = ::GetTickCount();
    const DWORD limit = api_.laterWorkerStopMs;
    for (;;) {
        // Counted before the thread can see itself given up and drop it.
        lives_.fetch_add(1);
        // In the module's own code, which waits for nothing of the client's, a thread is about
        // to end or to run the job it has taken, and is waited for. One that has not run as
        // long again never will (its start was refused): it is given up where it stands.
        const bool neverRan = ::GetTickCount() - began >= limit && workers_.NeverRan(record);
        const ThreadFate::Verdict verdict = neverRan ? start.GiveUpWherever() : start.GiveUp();
        if (verdict == ThreadFate::Verdict::kGivenUp)
            break;
        lives_.fetch_sub(1);
        if (verdict == ThreadFate::Verdict::kEnded)
            return false;
        // A thread that waits for work whose close job never came (memory was out) is woken,
        // finds it may take nothing more, and leaves.
        (void)queue_.WakeIdle();
        if (::WaitForSingleObject(record.handle.Get(), kOnItsWayMs) == WAIT_OBJECT_0)
            return false;
    }
    // Its job gets no end and no release; the thread will not touch what it took again.
    JobRecord job{};
    {
        CriticalSection::Lock lock(start.queue.Lock());
        if (!start.taken.empty())
            job = start.taken.front();
    }
    CThreadPoolCallBack::Instance().Withdraw(job.worker, job.hold);
    givenUp_.push_back(std::move(record.start));
    DebugTrace("Quenfar.dll: pool thread %lu is left running: %s; it leaves when the job's Run "
               "returns, and the module stays loaded until then\n",
               static_cast<unsigned long>(record.threadId),
               own ? "Finalize was called from its own job" : "its job did not return in time");
    return true;
}

void CThreadPool::DropManager() {
    // A manager given up took its block, and the wake in it, along.
    manager_.reset();
}

void CThreadPool::Discard(const CJobQueue::Jobs& discarded) {
    CThreadPoolCallBack& registry = CThreadPoolCallBack::Instance();
    for (const JobRecord& job : discarded) {
        registry.Withdraw(job.worker, job.hold);
        JobSlots::Drop(job.slots);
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
    // Where its messages wait should they have to, made now: on its thread they must arrive
    // while memory may be out.
    HeldSlots slots(JobSlots::Make());
    if (!QF_NOTE_DROPPED("a job (AddJob answered 0)", slots != nullptr))
        return 0;
    // The queue's record is made first: once the job is registered, queueing cannot fail.
    CJobQueue::Jobs record;
    if (!QF_NOTE_DROPPED(
            "a job (AddJob answered 0)",
            record.push_back(JobRecord{worker, param, autoDelete, callback, 0, slots.get()})))
        return 0;
    HoldUndo undo;
    // Without a window no end would ever give the hold back, and a stale entry would silence a
    // later job that happens to get the same address.
    if (window_.Exists()) {
        const CThreadPoolCallBack::Hold hold = RegisterCallBack(worker, callback);
        if (!QF_NOTE_DROPPED("a job (AddJob answered 0)", hold != CThreadPoolCallBack::kNoRoom))
            return 0;
        record.front().hold = hold;
        undo.Arm(worker, hold);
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
    (void)slots.release(); // the record's now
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

unsigned __stdcall CThreadPool::ManagerEntry(void* block) {
    ManagerStart* start = static_cast<ManagerStart*>(block);
    const HMODULE module = start->module;
    ServeAsManager(*start);
    ModuleReference::EndThread(module, 0);
}

void CThreadPool::ServeAsManager(ManagerStart& start) {
    CThreadPool* const pool = start.pool;
    // Touched while memory is still there: a throw later needs it, and so does a failed
    // nothrow allocation.
    (void)std::uncaught_exceptions();
    Guarded("CThreadPool::ManagerEntry", [&] { pool->ManagerLoop(start); });
    // Given up, the block is the pool's, and the pool waits only for this.
    if (!start.End())
        pool->DropLife();
}

unsigned __stdcall CThreadPool::WorkerEntry(void* block) {
    // The block belongs to the thread's record, which stays until the thread has ended, or,
    // once the thread is given up, to the pool.
    WorkerStart* start = static_cast<WorkerStart*>(block);
    const HMODULE module = start->module;
    if (start->unfiled)
        delete start; // its manager stopped before it was filed
    else if (start->GivenUp())
        start->pool->DropLife(); // it ran only after Finalize had given up waiting for it
    else
        ServeAsWorker(*start);
    ModuleReference::EndThread(module, 0);
}

void CThreadPool::ServeAsWorker(WorkerStart& start) {
    CThreadPool* const pool = start.pool;
    const U32 threadId = start.threadId;
    void (*const leaving)() = pool->api_.workerLeavingForTesting;
    (void)std::uncaught_exceptions();
    bool served = true;
    Guarded("CThreadPool::WorkerEntry", [&] { served = pool->WorkerLoop(start); });
    // Given up, in its Run or, never having come back to it, wherever it stood.
    if (!served || start.GivenUp()) {
        pool->DropLife();
        return;
    }
    // However the loop ended, the manager must see the thread go; and at once, while work is
    // left that no thread is on its way to.
    Guarded("CThreadPool::WorkerEntry", [&] {
        pool->ChangeState(threadId, THREAD_STATE_EXITED);
        if (pool->stop_.load() == 0 && pool->queue_.WorkUnclaimed())
            pool->SignalManager();
    });
    if (!start.End()) {
        pool->DropLife(); // an exception from its Run unwound past its give-up
        return;
    }
    if (leaving != nullptr)
        leaving();
}

void CThreadPool::ManagerLoop(ManagerStart& self) {
    CreateWorkers(kThreadsPerStep, self.stop);
    for (;;) {
        if (self.stop.load())
            return;
        ::WaitForSingleObject(self.wake.Get(), api_.managerCycleMs);
        managerSignalled_.store(0);
        ReleaseFinishedThreads(self.stop);
        if (self.stop.load())
            return;
        const I32 count =
            workers_.Count([&](I32 now) { PostedLine("now thread count is =%d \n", now); });
        switch (workers_.AssessLoad()) {
        case LOAD_BUSY:
            if (count < kGrowWhileBelow)
                CreateWorkers(kThreadsPerStep, self.stop);
            break;
        case LOAD_IDLE:
            if (count > kRetireWhileAbove)
                QueueCloseJobs(1, self.stop);
            break;
        default:
            break;
        }
    }
}

bool CThreadPool::WorkerLoop(WorkerStart& start) {
    const U32 threadId = start.threadId;
    for (;;) {
        ChangeState(threadId, THREAD_STATE_WAITING);
        bool moreWaiting = false;
        const bool claimed = queue_.Claim(moreWaiting);
        if (!claimed && queue_.Wait() != WAIT_OBJECT_0)
            return true; // no semaphore to wait on: leave rather than spin
        ChangeState(threadId, THREAD_STATE_WORKING);
        // The manager grows the pool when it finds its threads busy. A thread at work that
        // leaves jobs behind with no thread on its way to them has it look again now, whichever
        // came first, its wake or the threads' start.
        if (claimed ? moreWaiting : queue_.WorkUnclaimed())
            SignalManager();
        JobRecord job;
        if (!TakeJob(start, job)) {
            if (start.leaving.load())
                return true; // Finalize's wait for it is over
            continue;
        }
        bool kept = false;
        bool givenUp = false;
        const I32 result = RunJob(start, job, kept, givenUp);
        if (givenUp)
            return false;     // what it took is Finalize's now
        CJobQueue::Jobs done; // the record's node, kept as a spare or freed outside the lock
        {
            CriticalSection::Lock lock(start.queue.Lock());
            if (kept) {
                start.queue.FinishedWithoutWindow(start.taken);
            } else {
                done.splice(done.end(), start.taken);
                start.queue.Recycle(done);
            }
        }
        if (!kept)
            JobSlots::Drop(job.slots);
        if (result == 0)
            return true;
    }
}

bool CThreadPool::TakeJob(WorkerStart& start, JobRecord& job) {
    CriticalSection::Lock lock(start.queue.Lock());
    if (start.leaving.load() || !start.queue.Take(start.taken))
        return false;
    job = start.taken.front();
    return true;
}

I32 CThreadPool::RunJob(WorkerStart& start, const JobRecord& job, bool& kept, bool& givenUp) {
    const WPARAM worker = reinterpret_cast<WPARAM>(job.worker);
    const LPARAM hold = static_cast<LPARAM>(job.hold);
    if (job.callback != nullptr)
        PostJobMessage(WM_THREADPOOL_WORKERBEGIN, worker, hold, &job.slots->begin);
    I32 result = 0;
    {
        const InRun run(start, givenUp);
        if (run.Entered())
            result = job.worker->Run(start.threadId, job.parameter);
    }
    if (givenUp)
        return 0;
    if (job.callback != nullptr)
        PostJobMessage(WM_THREADPOOL_WORKEREND, worker, hold, &job.slots->end);
    kept = job.autoDelete != 0 &&
           !PostJobMessage(WM_THREADPOOL_RELEASEWORKER, worker, 0,
                           job.slots != nullptr ? &job.slots->release : nullptr);
    // The worker is not touched again.
    return result;
}

void CThreadPool::CreateWorkers(int count, const std::atomic<bool>& stop) {
    if (count < 1)
        count = 1;
    workers_.Add(
        count, stop, this, queue_,
        [&](WorkerStart* start) {
            start->module = ModuleReference::Take();
            HANDLE thread =
                StartThread(api_.startWorker, &CThreadPool::WorkerEntry, start, &start->threadId);
            if (thread == nullptr)
                ModuleReference::GiveBack(start->module);
            return thread;
        },
        [&](U32 threadId) { PostedLine("create new thread id=%d\n", static_cast<int>(threadId)); },
        [&](HANDLE thread) {
            QF_NOTE_FAILURE("ResumeThread", api_.resumeThread(thread) != static_cast<DWORD>(-1));
        });
}

void CThreadPool::ReleaseFinishedThreads(const std::atomic<bool>& stop) {
    workers_.ReleaseFinished(stop, [&](U32 threadId) {
        PostedLine("release thread id=%d \n", static_cast<int>(threadId));
    });
}

void CThreadPool::QueueCloseJobs(int count, const std::atomic<bool>& stop) {
    if (count < 1)
        count = 1;
    for (int i = 0; i < count; ++i)
        QueueCloseJob(&stop);
}

void CThreadPool::QueueCloseJob(const std::atomic<bool>* stop) {
    // Nothing is allocated: the record is one made in advance, the worker the shared one.
    CJobQueue::Jobs record;
    bool made = false;
    LONG wakes = 0;
    {
        CriticalSection::Lock lock(queue_.Lock());
        // A manager stopped meanwhile queues nothing more: Finalize has taken its place.
        if (stop != nullptr && stop->load())
            return;
        made = queue_.TakeSpare(record);
        if (made) {
            record.front() = JobRecord{&CCloseThreadWorker::Shared(), 0, 1, nullptr, 0, nullptr};
            wakes = queue_.Push(record);
        }
    }
    if (QF_NOTE_DROPPED("a close job (no record left)", made))
        queue_.Wake(wakes);
}

void CThreadPool::ChangeState(U32 threadId, I32 state) {
    // The line is made and booked before the lock is taken; only its post happens inside.
    std::unique_ptr<char, FreeText> text(
        MakeLine("thread id=%d set new state %d\n", static_cast<int>(threadId), state));
    std::optional<CPostedMessageLedger::Booking> booking;
    if (text)
        booking.emplace(WM_THREADPOOL_LOG, reinterpret_cast<WPARAM>(text.get()), kModuleLogText);
    workers_.ChangeState(threadId, state, [&] {
        if (booking && window_.PostUnlessSpilled(*booking))
            (void)text.release(); // the window frees it
    });
}

bool CThreadPool::PostJobMessage(UINT message, WPARAM wParam, LPARAM lParam,
                                 CSpilledMessageList::Slot* slot) {
    // No pool thread waits on the owner's queue: what cannot be posted now is spilled.
    if (!window_.Exists())
        return false;
    if (slot != nullptr)
        window_.Send(message, wParam, lParam, *slot);
    else
        (void)window_.PostUnlessSpilled(message, wParam, lParam); // a close job's: it does nothing
    return true;
}

void CThreadPool::ReleaseFinishedWithoutWindow() {
    for (const JobRecord& job : queue_.TakeFinishedWithoutWindow()) {
        JobSlots::Drop(job.slots);
        job.worker->Release();
    }
}

void CThreadPool::SignalManager() {
    // Not reported: a manager semaphore already signalled refuses the release, as meant.
    if (manager_ && managerSignalled_.exchange(1) == 0)
        manager_->wake.Release(1);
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
    // On the pool's threads, where memory may be out: the line is dropped then.
    char* text = static_cast<char*>(PoolMemory::Allocate(kLineSize));
    if (QF_NOTE_DROPPED("a line of the pool's log", text != nullptr))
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
        PoolMemory::Free(text);
}
