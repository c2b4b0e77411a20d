#pragma once
#include "quenfar/IThreadPool.h"
#include "win32/CriticalSection.h"

#include <cstddef>

// A notice on its way from a job to the owner thread.
struct NoticeRecord {
    IThreadWorkerCallBack* callback;
    IThreadWorker* worker;
    U32 value1;
    U32 value2;
};

// Which callback each job's messages may still reach. One registration per worker, naming one
// callback; every queued job of that worker that reports to that callback holds it, under a
// hold of its own, until the job's end is delivered or the job is withdrawn. One instance
// serves every pool of the process, whatever its owner thread. The table is looked up under
// the lock and the callback called outside it.
class CThreadPoolCallBack {
public:
    // A job's hold on its worker's registration; 0 is none.
    typedef U32 Hold;
    // Acquire's answer when memory ran out: no hold, and the job is not to be queued.
    static const Hold kNoRoom = 0xFFFFFFFFu;

    static CThreadPoolCallBack& Instance();

    CThreadPoolCallBack() = default;
    virtual ~CThreadPoolCallBack();
    CThreadPoolCallBack(const CThreadPoolCallBack&) = delete;
    CThreadPoolCallBack& operator=(const CThreadPoolCallBack&) = delete;

    // A new hold for one job: the worker is registered with the callback unless it is already,
    // with this callback. While another callback is registered it registers nothing, and 0 is
    // the answer; kNoRoom when memory ran out.
    Hold Acquire(IThreadWorker* worker, IThreadWorkerCallBack* callback);
    // One job gives its hold back; the registration goes with its last hold. Other jobs' holds,
    // and a registration made after this hold's went, are left as they are.
    void Withdraw(IThreadWorker* worker, Hold hold);
    // The registration goes, with every hold on it, when it names this callback.
    void Unregister(IThreadWorker* worker, IThreadWorkerCallBack* callback);
    bool IsRegistered(IThreadWorker* worker, IThreadWorkerCallBack* callback) const;
    // How many registrations there are; none once every job has ended or been withdrawn.
    size_t SizeForTesting() const;

    void DeliverBegin(IThreadWorker* worker, Hold hold);
    // Calls OnWorkerEnd, then withdraws the hold.
    void DeliverEnd(IThreadWorker* worker, Hold hold);
    void DeliverNotice(const NoticeRecord& notice);

private:
    // Made with malloc, as is its array of holds: AddJob may be called from a callback inside
    // the window's procedure while memory is out, where a failed entry must come back as a
    // refusal, not as a throw.
    struct Registration {
        IThreadWorker* worker;
        IThreadWorkerCallBack* callback;
        Hold* holds;
        size_t count;
        size_t capacity;
        Registration* next;
    };
    static const size_t kBuckets = 1024;

    // The link that names the worker's registration, or the null link at its bucket's end.
    Registration** Find(IThreadWorker* worker) const REQUIRES(lock_);
    void Remove(Registration** link) REQUIRES(lock_);
    // The callback a message under this hold reaches now, or null.
    IThreadWorkerCallBack* HeldBy(IThreadWorker* worker, Hold hold) const;

    mutable CriticalSection lock_;
    mutable Registration* buckets_[kBuckets] GUARDED_BY(lock_) = {};
    size_t size_ GUARDED_BY(lock_) = 0;
    Hold lastHold_ GUARDED_BY(lock_) = 0;
};
