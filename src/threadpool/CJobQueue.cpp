/*
 * Hands queued jobs to worker threads by way of two counts under one lock: workers that wait, and
 * jobs a thread is already on its way to. Push moves wakes from the first count to the second, and
 * Wake releases the semaphore by that number once the lock is dropped. A worker asks Claim first,
 * waits on the semaphore only when that answers false, and then spends its claim or signal in
 * Take.
 */
#include "threadpool/CJobQueue.h"

#include <algorithm>
#include <climits>

namespace {
// A wake for every waiting worker always fits.
const LONG kSemaphoreMax = LONG_MAX;
} // namespace

bool CJobQueue::Open(Semaphore::CreateFunction createSemaphore, size_t spareRecords) {
    // Made on the owner thread, before any thread of this run needs one.
    size_t missing = 0;
    {
        CriticalSection::Lock lock(lock_);
        missing = spare_.size() < spareRecords ? spareRecords - spare_.size() : 0;
    }
    Jobs made;
    // A failed push_back ends the loop early; Open then goes on with fewer spares than asked for.
    for (size_t i = 0; i < missing && made.push_back(Job{}); ++i) {
    }
    {
        CriticalSection::Lock lock(lock_);
        waitingWorkers_ = 0;
        claimedJobs_ = 0;
        spareRecords_ = spareRecords;
        spare_.splice(spare_.end(), made);
    }
    return semaphore_.Create(0, kSemaphoreMax, createSemaphore);
}

DWORD CJobQueue::Wait() const {
    return ::WaitForSingleObject(semaphore_.Get(), INFINITE);
}

LONG CJobQueue::Push(Jobs& record) {
    // Read before the splice, which empties the record.
    const size_t count = record.size();
    jobs_.splice(jobs_.end(), record);
    // While a worker waits, every queued job has a thread on its way to it.
    const size_t wakes = std::min(count, waitingWorkers_);
    // With 3 jobs and 2 waiting workers, wakes is 2: waitingWorkers_ falls to 0, claimedJobs_
    // rises by 2, and the third job stays free for Claim.
    waitingWorkers_ -= wakes;
    claimedJobs_ += wakes;
    return static_cast<LONG>(wakes);
}

void CJobQueue::Wake(LONG count) const {
    if (count > 0)
        semaphore_.Release(count);
}

void CJobQueue::Append(Jobs& record) {
    LONG wakes = 0;
    {
        CriticalSection::Lock lock(lock_);
        wakes = Push(record);
    }
    Wake(wakes);
}

bool CJobQueue::Claim(bool& moreWaiting) {
    CriticalSection::Lock lock(lock_);
    if (jobs_.size() > claimedJobs_) {
        ++claimedJobs_;
        moreWaiting = jobs_.size() > claimedJobs_;
        return true;
    }
    // Counted before the lock goes: a job queued from now on wakes this worker.
    ++waitingWorkers_;
    // moreWaiting is not written on this path.
    return false;
}

bool CJobQueue::Take(Jobs& hands) {
    // Spent even when the queue is empty, since WakeIdle counts a claim without a job. The test
    // keeps the unsigned count from wrapping after TakeAll has set it to 0.
    if (claimedJobs_ > 0)
        --claimedJobs_;
    if (jobs_.empty())
        return false;
    hands.splice(hands.end(), jobs_, jobs_.begin());
    return true;
}

bool CJobQueue::TakeSpare(Jobs& hands) {
    if (spare_.empty())
        return false;
    hands.splice(hands.end(), spare_, spare_.begin());
    return true;
}

void CJobQueue::Recycle(Jobs& done) {
    while (!done.empty() && spare_.size() < spareRecords_)
        spare_.splice(spare_.end(), done, done.begin());
}

void CJobQueue::FinishedWithoutWindow(Jobs& hands) {
    finishedWithoutWindow_.splice(finishedWithoutWindow_.end(), hands);
}

CJobQueue::Jobs CJobQueue::TakeFinishedWithoutWindow() {
    Jobs finished;
    CriticalSection::Lock lock(lock_);
    finished.swap(finishedWithoutWindow_);
    return finished;
}

bool CJobQueue::WorkUnclaimed() {
    CriticalSection::Lock lock(lock_);
    return jobs_.size() > claimedJobs_;
}

bool CJobQueue::Empty() {
    CriticalSection::Lock lock(lock_);
    return jobs_.empty();
}

bool CJobQueue::WakeIdle() {
    {
        CriticalSection::Lock lock(lock_);
        if (waitingWorkers_ == 0)
            return false;
        --waitingWorkers_;
        ++claimedJobs_;
    }
    Wake(1);
    return true;
}

CJobQueue::Jobs CJobQueue::TakeAll() {
    Jobs all;
    CriticalSection::Lock lock(lock_);
    all.swap(jobs_);
    waitingWorkers_ = 0;
    claimedJobs_ = 0;
    return all;
}
