// Finalize, restart and release.
#include "ThreadPoolTestKit.h"
#include "threadpool/CThreadPoolCallBack.h"

#include <memory>

namespace {
TEST_F(ThreadPoolTest, FinalizeWithIdleThreadsEndsEachWithoutKilling) {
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

TEST_F(ThreadPoolTest, FinalizeKillsStuckThreadsAndForgetsTheirRegistrations) {
    StartPool();
    RecordingCallBack callback;
    ManualEvent never;
    TestJob first(stats, 1), second(stats, 2);
    first.gate = &never;
    second.gate = &never;
    pool->AddJob(&first, 0, 0, &callback);
    pool->AddJob(&second, 0, 0, &callback);
    ASSERT_TRUE(Pump([&] { return callback.Count(CallEvent::Begin) == 2; }));
    ASSERT_TRUE(FlushPosted());
    const DWORD start = ::GetTickCount();
    pool->Finalize();
    const DWORD took = ::GetTickCount() - start;
    // 3000 ms for the first stuck thread, 1000 ms for every one after it.
    EXPECT_GE(took, 3800u);
    EXPECT_LT(took, 8000u);
    EXPECT_EQ(log.Count("kill one\n"), 2);
    EXPECT_EQ(log.Count("Begin Finalize\n"), 1);
    CThreadPoolCallBack& registry = CThreadPoolCallBack::Instance();
    EXPECT_FALSE(registry.IsRegistered(&first, &callback));
    EXPECT_FALSE(registry.IsRegistered(&second, &callback));

    // The same worker in a restarted pool is registered afresh and heard again.
    RecordingCallBack later;
    first.gate = nullptr;
    ASSERT_EQ(pool->Initialize(&log), 1);
    pool->AddJob(&first, 0, 0, &later);
    ASSERT_TRUE(Pump([&] { return later.Count(CallEvent::End) == 1; }));
    EXPECT_EQ(later.Count(CallEvent::Begin), 1);
    pool->Finalize();
    never.Set();
}

TEST_F(ThreadPoolTest, FinalizeDiscardsJobsNoThreadTook) {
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

TEST_F(ThreadPoolTest, JobsQueuedBeforeFinalizeRunBeforeTheCloseJobs) {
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

TEST_F(ThreadPoolTest, APoolCanBeRestartedAndKeepsSizing) {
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
    EXPECT_GE(log.CountStartingWith("now thread count is ="), 1);
    gate.Set();
    ASSERT_TRUE(Pump([&] { return stats.runs == 2; }));
    const int threads = pool->ThreadCountForTesting();
    log.Clear();
    pool->Finalize();
    EXPECT_EQ(log.Count("Begin Finalize\n"), 1);
    EXPECT_EQ(log.Count("one over\n"), threads);
    EXPECT_EQ(log.Count("kill one\n"), 0);
}

TEST_F(ThreadPoolTest, ReleaseOfARunningPoolStopsItsThreadsFirst) {
    StartPool();
    // Enough short jobs to have seen every thread of the pool.
    std::vector<TestJob*> jobs;
    for (int i = 0; i < 20; ++i) {
        jobs.push_back(new TestJob(stats, i));
        pool->AddJob(jobs.back(), 0, 1, nullptr);
    }
    ASSERT_TRUE(Pump([&] { return stats.releases == 20; }));
    std::vector<U32> threads;
    {
        CriticalSection::Lock lock(stats.lock);
        threads = stats.threads;
    }
    pool->Release();
    pool = nullptr;
    EXPECT_EQ(log.Count("Begin Finalize\n"), 1);
    for (U32 id : threads) {
        UniqueHandle thread(::OpenThread(SYNCHRONIZE, FALSE, id));
        if (thread) {
            EXPECT_EQ(::WaitForSingleObject(thread.Get(), 0), WAIT_OBJECT_0) << id;
        }
    }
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

TEST_F(ThreadPoolTest, ReleaseWaitsForRetiredThreadsToLeave) {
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
