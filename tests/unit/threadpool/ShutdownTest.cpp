// Finalize, restart and release.
#include "ThreadPoolTestKit.h"
#include "threadpool/CPostedMessageLedger.h"
#include "threadpool/CThreadPoolCallBack.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {
// Finalize, restart and release: ctest -R ThreadPoolShutdown.
class ThreadPoolShutdown : public ThreadPoolTest {};

TEST_F(ThreadPoolShutdown, FinalizeWithIdleThreadsEndsEachWithoutKilling) {
    StartPool();
    ASSERT_TRUE(Settle());
    log.Clear();
    const DWORD start = ::GetTickCount();
    pool->Finalize();
    EXPECT_LT(::GetTickCount() - start, 2000u);
    std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Begin Finalize\n");
    EXPECT_EQ(lines[1], "one over\n");
    EXPECT_EQ(lines[2], "one over\n");
    EXPECT_EQ(pool->ThreadCountForTesting(), 0);

    // A second call finds nothing to stop and writes nothing.
    pool->Finalize();
    ASSERT_TRUE(FlushPosted());
    EXPECT_EQ(log.Lines().size(), 3u);
}

TEST_F(ThreadPoolShutdown, FinalizeDiscardsJobsNoThreadTook) {
    // No worker can start: every job stays queued until Finalize.
    PoolFaults::workerStartsFail = true;
    ASSERT_EQ(pool->Initialize(&log), 1);
    RecordingCallBack callback;
    TestJob* autoWithCallback = new TestJob(stats, 1);
    TestJob* autoAlone = new TestJob(stats, 2);
    TestJob kept(stats, 3);
    pool->AddJob(autoWithCallback, 0, 1, &callback);
    pool->AddJob(autoAlone, 0, 1, nullptr);
    pool->AddJob(&kept, 0, 0, &callback);
    // The manager has looked and found no thread to give them.
    ASSERT_TRUE(Pump([&] { return log.Count("now thread count is =0 \n") >= 1; }));
    pool->Finalize();
    EXPECT_EQ(stats.runs, 0);
    EXPECT_EQ(stats.releases, 2) << "auto-delete jobs are destroyed, the client's are left";
    EXPECT_TRUE(callback.events.empty());
    // Their registrations go with them, so a worker at the same address is heard again.
    EXPECT_FALSE(CThreadPoolCallBack::Instance().IsRegistered(&kept, &callback));
    EXPECT_EQ(CThreadPoolCallBack::Instance().SizeForTesting(), 0u);

    PoolFaults::workerStartsFail = false;
    RecordingCallBack later;
    ASSERT_EQ(pool->Initialize(&log), 1);
    pool->AddJob(&kept, 0, 0, &later);
    ASSERT_TRUE(Pump([&] { return later.Count(CallEvent::End) == 1; }));
    pool->Finalize();
}

TEST_F(ThreadPoolShutdown, JobsQueuedBeforeFinalizeRunBeforeTheCloseJobs) {
    StartPool();
    std::vector<TestJob*> jobs;
    for (int i = 0; i < 6; ++i) {
        jobs.push_back(new TestJob(stats, i));
        pool->AddJob(jobs.back(), 0, 1, nullptr);
    }
    pool->Finalize();
    EXPECT_EQ(stats.runs, 6);
    EXPECT_EQ(log.Count("kill one\n"), 0);
    ASSERT_TRUE(FlushPosted());
    EXPECT_EQ(stats.releases, 6);
}

// A short job that counts what happens to it; the test owns the objects.
class CountedJob : public IThreadWorker {
public:
    void SetPoolCallBack(IThreadPoolCallBackInterface*) override {}
    void SetWorkerCallBack(IThreadWorkerCallBack*) override {}
    I32 Run(U32, U32) override {
        started = true;
        finished = true;
        return 1;
    }
    void Release() override { ++released; }

    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> begun{false};
    std::atomic<int> released{0};
};

TEST_F(ThreadPoolShutdown, ABurstOfShortJobsCutByFinalizeLosesNone) {
    // Short stop limits: Finalize gives up on threads in the middle of the burst.
    StartPoolStoppingWithin(50);
    RecordingCallBack callback;
    callback.onBegin = [](IThreadWorker* job) { static_cast<CountedJob*>(job)->begun = true; };
    const int kJobs = 20000;
    std::unique_ptr<CountedJob[]> jobs(new CountedJob[kJobs]);
    for (int i = 0; i < kJobs; ++i)
        pool->AddJob(&jobs[i], static_cast<U32>(i), 1, &callback);
    pool->Finalize();
    ASSERT_TRUE(FlushPosted());
    // Releases that went to the spill list arrive on the window's timer.
    auto neverRan = [&] {
        int count = 0;
        for (int i = 0; i < kJobs; ++i)
            count += !jobs[i].started && jobs[i].released == 0 ? 1 : 0;
        return count;
    };
    Pump([&] { return neverRan() == 0; }, 2000);
    int started = 0, finished = 0, released = 0, cut = 0, lost = 0, begunUnstarted = 0;
    for (int i = 0; i < kJobs; ++i) {
        const CountedJob& job = jobs[i];
        started += job.started ? 1 : 0;
        finished += job.finished ? 1 : 0;
        released += job.released;
        EXPECT_LE(job.released, 1) << "job " << i;
        // A job given up in its Run is left as it is; one that never ran is released.
        cut += job.started && job.released == 0 ? 1 : 0;
        lost += !job.started && job.released == 0 ? 1 : 0;
        begunUnstarted += job.begun && !job.started ? 1 : 0;
    }
    EXPECT_EQ(lost, 0) << "made " << kJobs << ", released " << released << ", started " << started
                       << ", finished " << finished << ", cut " << cut;
    EXPECT_EQ(begunUnstarted, 0) << "a begin arrived for a job that never ran";
    EXPECT_EQ(CThreadPoolCallBack::Instance().SizeForTesting(), 0u);
}

TEST_F(ThreadPoolShutdown, JobsQueuedAtFinalizeRunAndTheirBeginsArriveAfterItReturned) {
    StartPool();
    RecordingCallBack callback;
    for (int i = 0; i < 6; ++i)
        pool->AddJob(new TestJob(stats, i), 0, 1, &callback);
    pool->Finalize();
    // The threads reached them before their close jobs; nothing was pumped meanwhile.
    EXPECT_EQ(stats.runs, 6);
    EXPECT_EQ(callback.Count(CallEvent::Begin), 0);
    ASSERT_TRUE(FlushPosted());
    EXPECT_EQ(callback.Count(CallEvent::Begin), 6);
    EXPECT_EQ(callback.Count(CallEvent::End), 6);
    EXPECT_EQ(stats.releases, 6);
}

TEST_F(ThreadPoolShutdown, AJobGivenUpGetsNoEndIsNeverReleasedAndItsThreadLeavesWhenItReturns) {
    StartPoolStoppingWithin(200);
    RecordingCallBack callback;
    // The gate outlives the body: should a check stop it early, the job still waits on it.
    const ManualEvent& gate = KeptGate();
    TestJob* job = new TestJob(stats);
    job->gate = &gate;
    pool->AddJob(job, 0, 1, &callback);
    // The begin is posted before the Run, which notes its thread.
    ASSERT_TRUE(Pump([&] {
        CriticalSection::Lock lock(stats.lock);
        return callback.Count(CallEvent::Begin) == 1 && stats.threads.size() == 1;
    }));
    U32 thread = 0;
    {
        CriticalSection::Lock lock(stats.lock);
        ASSERT_EQ(stats.threads.size(), 1u);
        thread = stats.threads[0];
    }
    UniqueHandle handle(::OpenThread(SYNCHRONIZE, FALSE, thread));
    ASSERT_TRUE(handle);
    DebugOutputCapture capture;
    pool->Finalize();
    EXPECT_EQ(log.Count("kill one\n"), 1);
    EXPECT_EQ(LinesContaining(capture, "is left running: its job did not return in time"), 1);
    EXPECT_EQ(pool->ThreadsGivenUpForTesting(), 1);
    // Nothing was cut: the thread still runs the job.
    EXPECT_EQ(::WaitForSingleObject(handle.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

    gate.Set();
    ASSERT_EQ(::WaitForSingleObject(handle.Get(), 10000), WAIT_OBJECT_0)
        << "the thread leaves once the Run has returned";
    ASSERT_TRUE(FlushPosted());
    EXPECT_EQ(pool->ThreadsGivenUpForTesting(), 0);
    EXPECT_EQ(stats.runs, 1);
    // Its state is the client's to know: the pool neither ends nor releases it.
    EXPECT_EQ(callback.Count(CallEvent::End), 0);
    EXPECT_EQ(stats.releases, 0);
    EXPECT_EQ(CThreadPoolCallBack::Instance().SizeForTesting(), 0u);
    delete job;
}

TEST_F(ThreadPoolShutdown, APoolCanBeRestartedAndKeepsSizing) {
    // A quick manager cycle, so that the restarted pool is seen to shrink back when idle.
    CThreadPoolApi api = PoolFaults::Api();
    api.managerCycleMs = 50;
    MakePool(api);
    StartPool();
    pool->Finalize();
    log.Clear();
    ASSERT_EQ(pool->Initialize(&log), 1);
    ASSERT_TRUE(Pump([&] { return pool->ThreadCountForTesting() == 2; }, 3000));
    ManualEvent gate;
    TestJob first(stats), second(stats);
    first.gate = &gate;
    second.gate = &gate;
    pool->AddJob(&first, 0, 0, nullptr);
    pool->AddJob(&second, 0, 0, nullptr);
    EXPECT_TRUE(Pump([&] { return pool->ThreadCountForTesting() == 4; }, 4000));
    // The manager posts its count before it grows the pool, under the table's lock that the
    // count above also takes: the line may still be on its way when the count says 4.
    EXPECT_TRUE(Pump([&] { return log.CountStartingWith("now thread count is =") >= 1; }));
    gate.Set();
    ASSERT_TRUE(Pump([&] { return stats.runs == 2; }));
    // Idle, it retires the two it added and keeps the last two, so Finalize meets a number
    // that no longer changes: taken while the pool still retires, the count could be one that
    // the manager's last pass has already released.
    EXPECT_TRUE(Pump([&] { return pool->ThreadCountForTesting() == 2; }, 4000));
    const int threads = pool->ThreadCountForTesting();
    log.Clear();
    pool->Finalize();
    EXPECT_EQ(log.Count("Begin Finalize\n"), 1);
    // An idle cycle may retire a thread between the count and Finalize.
    EXPECT_LE(log.Count("one over\n"), threads);
    EXPECT_GE(log.Count("one over\n"), 2);
    EXPECT_EQ(log.Count("kill one\n"), 0);
}

// Twenty short auto-delete jobs, enough to have seen every thread of the pool: answers the
// threads that ran them, or none when not all of them came back released.
std::vector<U32> ThreadsOfTwentyShortJobs(CThreadPool* pool, JobStats& stats) {
    for (int i = 0; i < 20; ++i)
        pool->AddJob(new TestJob(stats, i), 0, 1, nullptr);
    if (!PumpMessagesUntil([&] { return stats.releases == 20; }, 5000))
        return {};
    CriticalSection::Lock lock(stats.lock);
    return stats.threads;
}

void ExpectEveryThreadEnded(const std::vector<U32>& threads) {
    for (U32 id : threads) {
        UniqueHandle thread(::OpenThread(SYNCHRONIZE, FALSE, id));
        if (thread) {
            EXPECT_EQ(::WaitForSingleObject(thread.Get(), 0), WAIT_OBJECT_0) << id;
        }
    }
}

TEST_F(ThreadPoolShutdown, ReleaseOfARunningPoolStopsItsThreadsFirst) {
    StartPool();
    const std::vector<U32> threads = ThreadsOfTwentyShortJobs(pool, stats);
    ASSERT_FALSE(threads.empty());
    pool->Release();
    pool = nullptr;
    EXPECT_EQ(log.Count("Begin Finalize\n"), 1);
    ExpectEveryThreadEnded(threads);
}

TEST_F(ThreadPoolShutdown, ReleaseAfterAFinalizeLeftMidwayStopsTheThreadsLeft) {
    StartPool();
    const std::vector<U32> threads = ThreadsOfTwentyShortJobs(pool, stats);
    ASSERT_FALSE(threads.empty());
    // The client's log gives up on the first thread's end: Finalize stops there.
    bool raised = false;
    log.onLine = [&](const std::string& line) {
        if (line == "one over\n" && !raised) {
            raised = true;
            throw std::runtime_error("log full");
        }
    };
    pool->Finalize();
    ASSERT_TRUE(raised);
    pool->Release();
    pool = nullptr;
    log.onLine = nullptr;
    EXPECT_EQ(log.Count("Begin Finalize\n"), 2);
    ExpectEveryThreadEnded(threads);
}

// Keeps each retiring thread in its last step for a while, and keeps a handle to it.
struct RetiringThreads {
    static const DWORD kHoldMs = 500;
    static void Hold() {
        {
            CriticalSection::Lock lock(Lock());
            if (held == nullptr)
                return;
            held->emplace_back(
                new UniqueHandle(::OpenThread(SYNCHRONIZE, FALSE, ::GetCurrentThreadId())));
        }
        ManualEvent never;
        never.Wait(kHoldMs);
    }
    static CriticalSection& Lock() {
        static CriticalSection lock;
        return lock;
    }
    static int Count() {
        CriticalSection::Lock lock(Lock());
        return held != nullptr ? static_cast<int>(held->size()) : 0;
    }
    static std::vector<std::unique_ptr<UniqueHandle>>* held;
};
std::vector<std::unique_ptr<UniqueHandle>>* RetiringThreads::held = nullptr;

TEST_F(ThreadPoolShutdown, ReleaseWaitsForRetiredThreadsToLeave) {
    std::vector<std::unique_ptr<UniqueHandle>> held;
    {
        CriticalSection::Lock lock(RetiringThreads::Lock());
        RetiringThreads::held = &held;
    }
    CThreadPoolApi api = PoolFaults::Api();
    api.workerLeavingForTesting = &RetiringThreads::Hold;
    MakePool(api);
    StartPool();
    for (int i = 0; i < 2; ++i) {
        TestJob* job = new TestJob(stats, i);
        job->result = 0;
        pool->AddJob(job, 0, 1, nullptr);
    }
    // Both threads have said they ended and are still running the module's code.
    ASSERT_TRUE(Pump([&] { return RetiringThreads::Count() >= 2; }));
    pool->Release();
    pool = nullptr;
    EXPECT_EQ(log.Count("kill one\n"), 0);
    {
        CriticalSection::Lock lock(RetiringThreads::Lock());
        for (const auto& thread : held)
            EXPECT_EQ(::WaitForSingleObject(thread->Get(), 0), WAIT_OBJECT_0);
        RetiringThreads::held = nullptr;
    }
}

} // namespace
