#pragma once
#include "threadpool/CJobQueue.h"
#include "threadpool/DroppedForMemory.h"
#include "threadpool/PoolLoad.h"
#include "threadpool/PoolMemory.h"
#include "threadpool/ThreadFate.h"
#include "win32/CriticalSection.h"
#include "win32/UniqueHandle.h"

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <iterator>
#include <map>
#include <memory>
#include <new>

class CThreadPool;

// Handed to a new worker thread; the thread-creation call writes the ID word. Its fate's
// stretch is a job's Run.
struct WorkerStart : ThreadFate {
    WorkerStart(CThreadPool* owner, CJobQueue& jobs) : pool(owner), queue(jobs) {}
    // A thread given up keeps the job it took until the pool goes.
    ~WorkerStart() override {
        for (const CJobQueue::Job& job : taken)
            CSpilledMessageList::JobSlots::Drop(job.slots);
    }
    // Made by the manager while memory may be out: null then, never a throw.
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
        return PoolMemory::Allocate(size);
    }
    static void operator delete(void* block) noexcept { PoolMemory::Free(block); }
    static void operator delete(void* block, const std::nothrow_t&) noexcept {
        PoolMemory::Free(block);
    }
    CThreadPool* const pool;
    CJobQueue& queue;
    unsigned threadId = 0;
    // The thread's reference to the module, taken before it starts.
    HMODULE module = nullptr;
    // Set before the thread runs when its manager was stopped meanwhile: it was never filed,
    // and leaves at once.
    bool unfiled = false;
    // Set by Finalize once its wait for the thread is over: the thread takes no further job.
    std::atomic<bool> leaving{false};
    // The job the thread has taken, until it has run: a Finalize that gives the thread up
    // finds it here.
    CJobQueue::Jobs taken GUARDED_BY(queue.Lock());
};

// The pool's worker threads and their states, as the manager sizes the pool by them.
class CWorkerTable {
public:
    struct Record {
        UniqueHandle handle;
        U32 threadId = 0;
        I32 state = THREAD_STATE_CREATED;
        std::unique_ptr<WorkerStart> start;
    };
    typedef std::map<I32, Record> Records;

    CWorkerTable() = default;
    // Makes records in advance for that many threads at once: the manager files threads while
    // memory may be out. Owner thread, before the manager starts.
    void Prepare(size_t records);
    CWorkerTable(const CWorkerTable&) = delete;
    CWorkerTable& operator=(const CWorkerTable&) = delete;

    // Starts count threads, each suspended on a start block of its own through start (which
    // answers the thread's handle, or null), then, under the threads lock, files it, hands its
    // ID to created and resumes it through resume, so a thread never runs without its record.
    // The start itself is outside the lock: it may wait for the loader's. Once stop is set no
    // thread is filed: one started meanwhile is resumed unfiled and leaves at once.
    template <typename Start, typename Created, typename Resume>
    void Add(int count, const std::atomic<bool>& stop, CThreadPool* pool, CJobQueue& queue,
             Start start, Created created, Resume resume);
    // A worker's own state. post, called under the threads lock only while the thread has a
    // record, sends its line.
    template <typename Post> void ChangeState(U32 threadId, I32 state, Post post);
    // Records of threads that have said they end and have ended go, unless stop is set;
    // released is handed each one's ID, under the threads lock.
    template <typename Released>
    void ReleaseFinished(const std::atomic<bool>& stop, Released released);
    // Returns once no manager step that began before stop was set is still under the lock;
    // answers how many records the table holds then.
    size_t WaitOutManager();
    PoolLoad AssessLoad();
    I32 Count();
    // The count, also handed to report under the threads lock, so that its line takes its
    // place among the threads' own.
    template <typename Report> I32 Count(Report report);
    bool AnyWorking();
    // The thread of this record has not run yet: it has said no state of its own.
    bool NeverRan(const Record& record);

    // Once the manager has stopped (WaitOutManager) only the owner thread changes the table's
    // shape, and it reads the records without the lock while it waits for their threads, which
    // take the lock to change their states.
    Records& AfterManager() NO_THREAD_SAFETY_ANALYSIS { return threads_; }
    void Clear();

private:
    // A record back among the spares, emptied: its handle closed, its block freed.
    void Recycle(Records::node_type node) REQUIRES(lock_);
    Records::node_type TakeSpare();

    CriticalSection lock_;
    Records threads_ GUARDED_BY(lock_);
    // Records made in advance, all under key 0; a multimap's nodes are a map's.
    std::multimap<I32, Record> spare_ GUARDED_BY(lock_);
};

template <typename Start, typename Created, typename Resume>
void CWorkerTable::Add(int count, const std::atomic<bool>& stop, CThreadPool* pool,
                       CJobQueue& queue, Start start, Created created, Resume resume) {
    for (int i = 0; i < count; ++i) {
        // The record is made before the thread, so a thread never exists without one.
        Records::node_type node = TakeSpare();
        if (!QF_NOTE_DROPPED("a new worker thread (no record left)", !node.empty()))
            return;
        node.mapped().start.reset(new (std::nothrow) WorkerStart(pool, queue));
        WorkerStart* block = node.mapped().start.get();
        HANDLE thread =
            QF_NOTE_DROPPED("a new worker thread", block != nullptr) ? start(block) : nullptr;
        if (thread == nullptr) {
            CriticalSection::Lock lock(lock_);
            Recycle(std::move(node));
            if (block == nullptr)
                return;
            continue;
        }
        const U32 threadId = block->threadId;
        Record& record = node.mapped();
        record.handle.Reset(thread);
        record.threadId = threadId;
        record.state = THREAD_STATE_CREATED;
        node.key() = static_cast<I32>(threadId);
        CriticalSection::Lock lock(lock_);
        if (stop.load()) {
            // Its own now: it frees the block as it leaves.
            block->unfiled = true;
            (void)record.start.release();
            resume(thread);
            Recycle(std::move(node));
            return;
        }
        created(threadId);
        // A thread's ID is given again once the thread has ended: a record still under it is
        // of an ended thread the manager has not released yet.
        if (Records::node_type ended = threads_.extract(static_cast<I32>(threadId)))
            Recycle(std::move(ended));
        // The record exists before the thread runs, so its first state change finds it.
        threads_.insert(std::move(node));
        resume(thread);
    }
}

template <typename Post> void CWorkerTable::ChangeState(U32 threadId, I32 state, Post post) {
    CriticalSection::Lock lock(lock_);
    auto it = threads_.find(static_cast<I32>(threadId));
    if (it == threads_.end())
        return;
    post();
    it->second.state = state;
}

template <typename Released>
void CWorkerTable::ReleaseFinished(const std::atomic<bool>& stop, Released released) {
    CriticalSection::Lock lock(lock_);
    if (stop.load())
        return;
    for (auto it = threads_.begin(); it != threads_.end();) {
        // State 4 is the thread's last word, not its end: its record goes once the thread has
        // ended, or Finalize would not know to wait for it.
        if (it->second.state != THREAD_STATE_EXITED ||
            ::WaitForSingleObject(it->second.handle.Get(), 0) != WAIT_OBJECT_0) {
            ++it;
            continue;
        }
        released(it->second.threadId);
        Records::iterator next = std::next(it);
        Recycle(threads_.extract(it));
        it = next;
    }
}

template <typename Report> I32 CWorkerTable::Count(Report report) {
    CriticalSection::Lock lock(lock_);
    const I32 count = static_cast<I32>(threads_.size());
    report(count);
    return count;
}
