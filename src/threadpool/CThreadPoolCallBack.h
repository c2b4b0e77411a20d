#pragma once
#include "quenfar/IThreadPool.h"
#include "win32/CriticalSection.h"

#include <cstddef>
#include <map>
#include <vector>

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

    static CThreadPoolCallBack& Instance();

    CThreadPoolCallBack() = default;
    virtual ~CThreadPoolCallBack() = default;
    CThreadPoolCallBack(const CThreadPoolCallBack&) = delete;
    CThreadPoolCallBack& operator=(const CThreadPoolCallBack&) = delete;

    // A new hold for one job: the worker is registered with the callback unless it is already,
    // with this callback. While another callback is registered it registers nothing, and 0 is
    // the answer.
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
    struct Registration {
        IThreadWorkerCallBack* callback;
        std::vector<Hold> holds;
    };
    typedef std::map<IThreadWorker*, Registration> Table;

    // The callback a message under this hold reaches now, or null.
    IThreadWorkerCallBack* HeldBy(IThreadWorker* worker, Hold hold) const;

    mutable CriticalSection lock_;
    Table table_ GUARDED_BY(lock_);
    Hold lastHold_ GUARDED_BY(lock_) = 0;
};
