#pragma once
#include "quenfar/IThreadPool.h"
#include "threadpool/CSpilledMessageList.h"
#include "threadpool/CThreadPoolCallBack.h"
#include "threadpool/JobList.h"
#include "win32/CriticalSection.h"
#include "win32/Semaphore.h"

#include <windows.h>

#include <cstddef>

// The pool's jobs on their way to a worker thread, with the semaphore the idle workers wait on
// and the accounting that decides whom it wakes: a job is signalled only to a worker that
// waits, so the semaphore is released only when somebody waits for it.
class CJobQueue {
public:
    struct Job {
        IThreadWorker* worker;
        U32 parameter;
        U32 autoDelete;
        IThreadWorkerCallBack* callback;
        // Its hold on the worker's registration, given back by its end or its withdrawal.
        CThreadPoolCallBack::Hold hold;
        // Where its begin, end and release wait should they have to; held by the record until
        // the job has run or is discarded. None for the pool's own close jobs.
        CSpilledMessageList::JobSlots* slots;
    };
    typedef JobList<Job> Jobs;

    CJobQueue() = default;
    CJobQueue(const CJobQueue&) = delete;
    CJobQueue& operator=(const CJobQueue&) = delete;

    // Makes the semaphore and starts the accounts afresh, with spare records made for that
    // many close jobs; false when no semaphore came.
    bool Open(Semaphore::CreateFunction createSemaphore, size_t spareRecords);
    void Close() { semaphore_.Close(); }
    // A worker's wait for a signal; anything but WAIT_OBJECT_0 means there is nothing to wait on.
    DWORD Wait() const;

    // Held while AddJob hands the worker its interfaces and queues it.
    CriticalSection& Lock() RETURN_CAPABILITY(lock_) { return lock_; }
    // Appends the record's jobs; answers how many waiting workers to wake for them, one each
    // while there are any. The others are taken by a worker that comes back from a job, or by a
    // new thread.
    LONG Push(Jobs& record) REQUIRES(lock_);
    // Signals that many waiting workers; outside the lock.
    void Wake(LONG count) const;
    // Push and Wake, for a caller that does not hold the lock.
    void Append(Jobs& record);

    // A worker about to look for work: a queued job that no thread is on its way to yet becomes
    // its own, and it goes to take it without a wait; moreWaiting then tells whether such jobs
    // are left. Otherwise it counts as waiting, and the answer is false.
    bool Claim(bool& moreWaiting);
    // The front job into the worker's hands, its claim or signal spent; false when the queue is
    // empty.
    bool Take(Jobs& hands) REQUIRES(lock_);
    // A record for one of the pool's close jobs into hands, from those made in advance: the
    // manager queues them while memory may be out. False when none is left.
    bool TakeSpare(Jobs& hands) REQUIRES(lock_);
    // A job done with: its record kept as a spare while fewer than were made are left; what is
    // not kept stays in done, to be freed outside the lock.
    void Recycle(Jobs& done) REQUIRES(lock_);
    // A taken job that ran with no window to carry its release: kept for the owner thread.
    void FinishedWithoutWindow(Jobs& hands) REQUIRES(lock_);
    Jobs TakeFinishedWithoutWindow();

    // Jobs are queued that no thread is on its way to.
    bool WorkUnclaimed();
    bool Empty();
    // A signal without a job, for a waiting worker: it finds the queue empty and waits again.
    bool WakeIdle();
    // Everything still queued, for the discard; the accounts start afresh, since a killed
    // thread may have been counted as waiting.
    Jobs TakeAll();

private:
    CriticalSection lock_;
    Semaphore semaphore_;
    Jobs jobs_ GUARDED_BY(lock_);
    // Auto-delete jobs that ran with no window to carry their release.
    Jobs finishedWithoutWindow_ GUARDED_BY(lock_);
    Jobs spare_ GUARDED_BY(lock_);
    size_t spareRecords_ GUARDED_BY(lock_) = 0;
    // Workers that wait, or are about to, with no signal meant for them yet; and queued jobs a
    // thread is already on its way to take, woken for them or come back from a job.
    size_t waitingWorkers_ GUARDED_BY(lock_) = 0;
    size_t claimedJobs_ GUARDED_BY(lock_) = 0;
};
