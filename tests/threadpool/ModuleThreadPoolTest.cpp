// The pool as a client gets it: from the real module's export, through its interfaces only.
#include "ThreadPoolTestKit.h"

namespace {
TEST(ModuleThreadPool, RunsAJobAndReportsItOnTheOwnerThread) {
    // A pool of the code linked into this executable runs beside the module's: each files
    // its window class under its own module, so neither takes the other's messages.
    CThreadPool* local = new CThreadPool();
    RecordingThreadLog localLog;
    ASSERT_EQ(local->Initialize(&localLog), 1);
    JobStats localStats;
    RecordingCallBack localCallback;
    local->AddJob(new TestJob(localStats, 1), 0, 1, &localCallback);

    QuenfarModule module;
    ASSERT_TRUE(module.Loaded());
    auto* pool = module.CreateAs<IThreadPool>(quenfar::kThreadPoolClass);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->GetClassID(), quenfar::kThreadPoolClass);
    EXPECT_EQ(pool->GetVersion(), 1u);
    pool->SetContext(nullptr);

    RecordingThreadLog log;
    JobStats stats;
    RecordingCallBack callback;
    ASSERT_EQ(pool->Initialize(&log), 1);
    TestJob* job = new TestJob(stats, 9);
    job->notices = 1;
    EXPECT_EQ(pool->AddJob(job, 0, 1, &callback), 1);
    ASSERT_TRUE(PumpMessagesUntil([&] { return stats.releases == 1; }, 5000));
    ASSERT_EQ(callback.events.size(), 3u);
    EXPECT_EQ(callback.events[0].kind, CallEvent::Begin);
    EXPECT_EQ(callback.events[1].kind, CallEvent::Notice);
    EXPECT_EQ(callback.events[2].kind, CallEvent::End);
    EXPECT_EQ(log.Count("add a new job\n"), 1);
    EXPECT_GE(log.CountStartingWith("create new thread id="), 2);
    pool->Finalize();
    EXPECT_EQ(log.Count("Begin Finalize\n"), 1);
    pool->Release();

    ASSERT_TRUE(PumpMessagesUntil([&] { return localStats.releases == 1; }, 5000));
    EXPECT_EQ(localCallback.Count(CallEvent::End), 1);
    local->Finalize();
    local->Release();
}
} // namespace
