// Long mixed runs: every job accounted for, every message in its place, nothing left alive.
#include "ThreadPoolTestKit.h"
#include "threadpool/CPostedMessageLedger.h"
#include "threadpool/CThreadPoolCallBack.h"

#include <functional>
#include <memory>
#include <thread>

namespace {
// The long reliability runs: ctest -R ThreadPoolStress.
class ThreadPoolStress : public ThreadPoolTest {};

// Has to be a multiple of kBatch: 20000 / 500 gives batches 0 to 39, and a remainder would leave
// the highest numbers without a job, though the checks at the end walk all of them.
const int kJobs = 20000;
const int kBatch = 500;

// Per job, by its number: what happened to it, whichever thread saw it.
struct Ledger {
    std::unique_ptr<std::atomic<int>[]> runs{new std::atomic<int>[kJobs]()};
    std::unique_ptr<std::atomic<int>[]> released{new std::atomic<int>[kJobs]()};
    std::atomic<int> totalRuns{0};
    std::atomic<int> live{0};
    // Owner thread only.
    std::vector<int> begins = std::vector<int>(kJobs, 0);
    std::vector<int> ends = std::vector<int>(kJobs, 0);
    std::vector<int> notices = std::vector<int>(kJobs, 0);
    std::vector<std::string> violations;
};

class StressJob : public TThreadWorkerImpl<StressJob> {
public:
    StressJob(Ledger& ledger, int id) : ledger_(ledger), id(id) { ++ledger_.live; }
    ~StressJob() override {
        ++ledger_.released[id];
        --ledger_.live;
    }
    I32 DoWork(U32) override {
        ++ledger_.runs[id];
        if (busyMs > 0)
            ::Sleep(busyMs); // a job body that takes a while, to make the pool grow
        for (int i = 0; i < noticeCount; ++i)
            SendNotice(static_cast<U32>(id), static_cast<U32>(i));
        // Counted last, after the notices are sent, so once the total reaches the number of jobs
        // added, their bodies have done all their counting and sending.
        ++ledger_.totalRuns;
        return result;
    }

    Ledger& ledger_;
    const int id;
    int noticeCount = 0;
    DWORD busyMs = 0;
    I32 result = 1;
};

class StressCallBack : public IThreadWorkerCallBack {
public:
    explicit StressCallBack(Ledger& ledger) : ledger_(ledger) {}
    I32 OnWorkerBegin(IThreadWorker* worker, IThreadWorkerCallBack*) override {
        const int id = static_cast<StressJob*>(worker)->id;
        // The increment comes first and always happens, so a second begin gives 2 and is caught,
        // as is a begin that arrives after the end.
        if (++ledger_.begins[id] != 1 || ledger_.ends[id] != 0)
            Violation("begin", id);
        return 1;
    }
    I32 OnWorkerEnd(IThreadWorker* worker, IThreadWorkerCallBack*) override {
        const int id = static_cast<StressJob*>(worker)->id;
        if (++ledger_.ends[id] != 1 || ledger_.begins[id] != 1)
            Violation("end", id);
        return 1;
    }
    I32 OnWorkerNotify(IThreadWorker* worker, IThreadWorkerCallBack*, U32 value1, U32) override {
        const int id = static_cast<StressJob*>(worker)->id;
        ++ledger_.notices[id];
        // A notice has to fall between begin and end. DoWork sends the job's own number as value1,
        // so a notice delivered with the wrong worker is caught too.
        if (ledger_.ends[id] != 0 || ledger_.begins[id] != 1 || value1 != static_cast<U32>(id))
            Violation("notice", id);
        return 1;
    }

private:
    void Violation(const char* what, int id) {
        // The first 20 are enough to diagnose a failure; one ordering mistake could otherwise add
        // thousands of strings.
        if (ledger_.violations.size() < 20)
            ledger_.violations.push_back(std::string(what) + " out of place for job " +
                                         std::to_string(id));
    }
    Ledger& ledger_;
};

// Lines are counted, not kept: tens of thousands of them arrive.
class CountingLog : public IThreadLog {
public:
    void Output(const char*) override { ++lines; }
    std::atomic<int> lines{0};
};

// Makes posts fail for stretches of about 30 ms, with stretches as long in between.
class PostFailureStretches {
public:
    PostFailureStretches() {
        toggler_ = std::thread([this] {
            bool fail = true;
            // The wait is also the timer: each timeout flips the switch, and setting the event
            // ends the loop at once. Posts work for the first 30 ms, because the first write comes
            // only after a timeout.
            while (::WaitForSingleObject(stop_.Get(), 30) == WAIT_TIMEOUT) {
                PoolFaults::postsFail = fail;
                fail = !fail;
            }
            // Done by the toggling thread after its last flip, so when join returns in the
            // destructor the switch is off and nothing can turn it on again.
            PoolFaults::postsFail = false;
        });
    }
    ~PostFailureStretches() {
        stop_.Set();
        toggler_.join();
    }
    PostFailureStretches(const PostFailureStretches&) = delete;
    PostFailureStretches& operator=(const PostFailureStretches&) = delete;

private:
    ManualEvent stop_;
    std::thread toggler_;
};

// Twenty thousand jobs of every kind on a pool that was started with a counting log.
void RunMixedJobs(CThreadPool* pool, bool postsFailInStretches) {
    // Declared before the callbacks and the owned jobs so that it is destroyed after them; job
    // destructors still write to it.
    Ledger ledger;
    std::unique_ptr<PostFailureStretches> failing;
    if (postsFailInStretches)
        failing.reset(new PostFailureStretches());
    auto Pump = [](const std::function<bool()>& done, unsigned timeoutMs) {
        return PumpMessagesUntil(done, timeoutMs);
    };
    StressCallBack callbacks[3] = {StressCallBack(ledger), StressCallBack(ledger),
                                   StressCallBack(ledger)};
    std::vector<std::unique_ptr<StressJob>> owned; // the client's jobs, alive to the end
    std::vector<bool> withdrawn(kJobs, false), autoDelete(kJobs, false), hasCallback(kJobs, false);
    int maxThreads = 0, afterPause = 0;

    for (int batch = 0; batch < kJobs / kBatch; ++batch) {
        std::vector<std::pair<StressJob*, IThreadWorkerCallBack*>> toWithdraw;
        for (int n = 0; n < kBatch; ++n) {
            const int id = batch * kBatch + n;
            StressJob* job = new StressJob(ledger, id);
            job->noticeCount = id % 5 == 0 ? 2 : 0;
            job->busyMs = id % 50 == 0 ? 20 : 0;
            // A result of 0 makes the thread that ran the job leave the pool. Jobs 0, 97, 194 and
            // so on, 207 in all, therefore keep the manager replacing threads during the run.
            job->result = id % 97 == 0 ? 0 : 1;
            autoDelete[id] = id % 2 == 0;
            // Job 4 gets callbacks[1], job 5 gets callbacks[2], and job 6 gets none.
            IThreadWorkerCallBack* callback = id % 3 != 0 ? &callbacks[id % 3] : nullptr;
            hasCallback[id] = callback != nullptr;
            if (!autoDelete[id])
                owned.emplace_back(job);
            pool->AddJob(job, static_cast<U32>(id), autoDelete[id] ? 1 : 0, callback);
            // Only the client's own jobs are withdrawn, since an auto-delete job may be gone by
            // the time UnregisterCallBack is given its pointer. Job 7 qualifies; job 14 is
            // auto-delete and job 21 has no callback.
            if (!autoDelete[id] && callback != nullptr && id % 7 == 0) {
                toWithdraw.emplace_back(job, callback);
                withdrawn[id] = true;
            }
        }
        // Withdrawn while queued, running or done, whichever it is by now.
        for (auto& entry : toWithdraw)
            pool->UnregisterCallBack(entry.first, entry.second);
        const int added = (batch + 1) * kBatch;
        if (batch == kJobs / kBatch - 1)
            break; // the last batch meets Finalize
        // Besides delivering messages, this makes sure that every job of this batch has run before
        // the next is added. The later check that only jobs from 19500 on can be unrun depends on
        // it.
        ASSERT_TRUE(Pump([&] { return ledger.totalRuns >= added; }, 20000))
            << "batch " << batch << ": " << ledger.totalRuns << " of " << added;
        maxThreads = std::max(maxThreads, pool->ThreadCountForTesting());
        if (batch == 20) {
            // An idle spell: the pool retires threads.
            Pump([&] { return pool->ThreadCountForTesting() < maxThreads; }, 4000);
            // Taken after the wait whether or not that timed out; the comparison with maxThreads
            // further down decides if the pool shrank.
            afterPause = pool->ThreadCountForTesting();
        }
    }
    pool->Finalize();
    // Kept going through Finalize so that shutdown meets failing posts as well, then stopped so
    // that the pumping below can deliver. Does nothing when no stretches were asked for.
    failing.reset();
    // Whatever was spilled arrives with the owner's pumping, after what was queued.
    int expectedEnds = 0, expectedReleases = 0;
    for (int id = 0; id < kJobs; ++id) {
        // A withdrawn job is left out because its end may or may not have arrived before the
        // withdrawal. Releases are expected for all 10000 auto-delete jobs, including those
        // discarded without running.
        expectedEnds += hasCallback[id] && !withdrawn[id] && ledger.runs[id] == 1 ? 1 : 0;
        expectedReleases += autoDelete[id] ? 1 : 0;
    }
    CPostedMessageLedger& posted = CPostedMessageLedger::Instance();
    ASSERT_TRUE(Pump(
        [&] {
            int ends = 0, releases = 0;
            for (int id = 0; id < kJobs; ++id) {
                ends += hasCallback[id] && !withdrawn[id] ? ledger.ends[id] : 0;
                // Sums over the client's jobs too, so a wrongly released one, or a job released
                // twice, pushes the total past the expected number and the equality below fails.
                releases += ledger.released[id];
            }
            return posted.OutstandingForTesting() == 0 && ends == expectedEnds &&
                   releases == expectedReleases;
        },
        10000))
        << posted.OutstandingForTesting();

    EXPECT_GE(maxThreads, 4) << "the pool never grew";
    EXPECT_LT(afterPause, maxThreads) << "the pool never shrank";
    // The message is evaluated only when the check fails, and then there is an entry 0.
    EXPECT_TRUE(ledger.violations.empty()) << ledger.violations[0];
    int discarded = 0;
    for (int id = 0; id < kJobs; ++id) {
        const int runs = ledger.runs[id];
        ASSERT_LE(runs, 1) << id;
        if (runs == 0) {
            ++discarded;
            ASSERT_GE(id, kJobs - kBatch) << "only the last batch can meet Finalize unrun";
        }
        if (autoDelete[id])
            ASSERT_EQ(ledger.released[id], 1) << id;
        else
            ASSERT_EQ(ledger.released[id], 0) << id;
        // For a discarded job runs is 0, so it must have had no begin, end or notice. Job 10 has a
        // callback and is a multiple of 5, so it must have had two notices if it ran.
        if (hasCallback[id] && !withdrawn[id]) {
            ASSERT_EQ(ledger.begins[id], runs) << id;
            ASSERT_EQ(ledger.ends[id], runs) << id;
            const int expectedNotices = runs == 1 && id % 5 == 0 ? 2 : 0;
            ASSERT_EQ(ledger.notices[id], expectedNotices) << id;
        }
    }
    ::testing::Test::RecordProperty("discarded", discarded);
    EXPECT_EQ(CThreadPoolCallBack::Instance().SizeForTesting(), 0u);
    // The client's jobs count as live until here, so the check for 0 has to come after this.
    owned.clear();
    EXPECT_EQ(ledger.live, 0);
}

TEST_F(ThreadPoolStress, TwentyThousandMixedJobsAreEachAccountedFor) {
    CountingLog countingLog;
    StartPool(&countingLog);
    RunMixedJobs(pool, false);
}

TEST_F(ThreadPoolStress, TwentyThousandMixedJobsWhilePostsFailForStretches) {
    CountingLog countingLog;
    StartPool(&countingLog);
    RunMixedJobs(pool, true);
}

TEST_F(ThreadPoolStress, FiftyStartsAndStopsInARow) {
    RecordingCallBack callback;
    for (int cycle = 0; cycle < 50; ++cycle) {
        SCOPED_TRACE(cycle);
        log.Clear();
        ASSERT_EQ(pool->Initialize(&log), 1);
        ASSERT_TRUE(Pump([&] { return pool->ThreadCountForTesting() == 2; }, 3000));
        for (int i = 0; i < 4; ++i)
            pool->AddJob(new TestJob(stats, i), 0, 1, i % 2 == 0 ? &callback : nullptr);
        pool->Finalize();
        EXPECT_GE(log.Count("one over\n"), 2);
        EXPECT_EQ(log.Count("kill one\n"), 0);
        ASSERT_TRUE(FlushPosted());
    }
    // Each job ran, or was discarded, and was released once either way.
    EXPECT_EQ(stats.releases, 200);
    EXPECT_EQ(callback.Count(CallEvent::Begin), callback.Count(CallEvent::End));
    EXPECT_EQ(CThreadPoolCallBack::Instance().SizeForTesting(), 0u);
}
} // namespace
