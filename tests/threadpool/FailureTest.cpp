// What the pool does when Windows says no: signals beyond 64, a full message queue, a
// semaphore or thread that cannot be created.
#include "ThreadPoolTestKit.h"
#include "threadpool/CPostedMessageLedger.h"
#include "threadpool/CThreadPoolCallBack.h"

namespace {
TEST_F(ThreadPoolTest, NoQueuedJobIsLeftWithoutASignal) {
    StartPool();
    // Hundreds of jobs outstanding at once, far more than threads can take: every one must
    // still run, with no later AddJob to wake anybody.
    Gate gate;
    for (int i = 0; i < 300; ++i) {
        TestJob* job = new TestJob(stats, i);
        job->gate = &gate;
        pool->AddJob(job, 0, 1, nullptr);
    }
    gate.Open();
    ASSERT_TRUE(Pump([&] { return stats.releases == 300; }, 20000)) << stats.runs;
    EXPECT_EQ(stats.runs, 300);
}

TEST_F(ThreadPoolTest, AFullQueueDelaysButLosesNoBeginEndOrRelease) {
    StartPool();
    RecordingCallBack callback;
    CThreadPoolHooks::SetPostsFail(true);
    TestJob* job = new TestJob(stats, 3);
    job->notices = 2;
    pool->AddJob(job, 0, 1, &callback);
    // The worker holds on to its begin; nothing gets through meanwhile.
    Drain(300);
    EXPECT_TRUE(callback.events.empty());
    CThreadPoolHooks::SetPostsFail(false);
    ASSERT_TRUE(Pump([&] { return stats.releases == 1; }));
    ASSERT_EQ(callback.events.size(), 4u);
    EXPECT_EQ(callback.events[0].kind, CallEvent::Begin);
    EXPECT_EQ(callback.events[3].kind, CallEvent::End);
}

TEST_F(ThreadPoolTest, ANoticeThatCannotBePostedAnswersZero) {
    StartPool();
    RecordingCallBack callback;
    Gate gate;
    TestJob job(stats);
    job.gate = &gate;
    job.notices = 3;
    pool->AddJob(&job, 0, 0, &callback);
    ASSERT_TRUE(Pump([&] { return callback.Count(CallEvent::Begin) == 1; }));
    CThreadPoolHooks::SetPostsFail(true);
    gate.Open();
    ASSERT_TRUE(WaitWithoutPumping([&] { return job.finished.load(); }, 5000));
    EXPECT_EQ(job.noticesPosted, 0);
    CThreadPoolHooks::SetPostsFail(false);
    ASSERT_TRUE(Pump([&] { return callback.Count(CallEvent::End) == 1; }));
    EXPECT_EQ(callback.Count(CallEvent::Notice), 0);
    pool->Finalize();
}

TEST_F(ThreadPoolTest, WhatCannotBePostedDuringFinalizeIsHandledBeforeItReturns) {
    StartPool();
    RecordingCallBack callback;
    CThreadPoolHooks::SetPostsFail(true);
    TestJob* job = new TestJob(stats, 4);
    pool->AddJob(job, 0, 1, &callback);
    pool->Finalize();
    // The owner thread pumped nothing, yet the job's messages and its release arrived.
    ASSERT_EQ(callback.events.size(), 2u);
    EXPECT_EQ(callback.events[0].kind, CallEvent::Begin);
    EXPECT_EQ(callback.events[1].kind, CallEvent::End);
    EXPECT_EQ(stats.releases, 1);
    EXPECT_EQ(log.Count("kill one\n"), 0);
    CThreadPoolHooks::SetPostsFail(false);
    Drain(100);
    EXPECT_EQ(callback.events.size(), 2u);
    EXPECT_EQ(stats.releases, 1);
    EXPECT_EQ(CPostedMessageLedger::Instance().Outstanding(), 0u);
}

TEST_F(ThreadPoolTest, WithoutAWindowJobsRunButNothingIsPosted) {
    CThreadPoolHooks::SetWindowFails(true);
    ASSERT_EQ(pool->Initialize(&log), 1);
    EXPECT_EQ(log.Count("createwindow fail!\n"), 1);
    EXPECT_EQ(pool->Window(), nullptr);
    RecordingCallBack callback;
    TestJob job(stats);
    job.notices = 2;
    pool->AddJob(&job, 0, 0, &callback);
    EXPECT_FALSE(CThreadPoolCallBack::Instance().IsRegistered(&job, &callback))
        << "nothing would ever withdraw it";
    ASSERT_TRUE(Pump([&] { return job.finished.load(); }));
    EXPECT_EQ(job.noticesPosted, 0);
    char* text = new char[8]();
    EXPECT_EQ(pool->Log(text), 0) << "the line stays with its writer";
    delete[] text;
    Drain(100);
    EXPECT_TRUE(callback.events.empty());
    EXPECT_EQ(log.CountStartingWith("thread id="), 0);
    pool->Finalize();
}

TEST_F(ThreadPoolTest, APoolThatCannotStartRunsNoThreadAndAcceptsNoJob) {
    struct Case {
        const char* name;
        void (*fail)(bool);
    } cases[] = {{"semaphores", &CThreadPoolHooks::SetSemaphoresFail},
                 {"manager thread", &CThreadPoolHooks::SetManagerStartFails}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CThreadPool* broken = new CThreadPool();
        RecordingThreadLog brokenLog;
        c.fail(true);
        EXPECT_EQ(broken->Initialize(&brokenLog), 1);
        TestJob* job = new TestJob(stats);
        EXPECT_EQ(broken->AddJob(job, 0, 1, nullptr), 1);
        Drain(600);
        // A manager or worker waiting on a missing semaphore would report cycle after cycle.
        EXPECT_EQ(brokenLog.CountStartingWith("now thread count is ="), 0);
        EXPECT_EQ(brokenLog.CountStartingWith("create new thread id="), 0);
        EXPECT_EQ(broken->ThreadCount(), 0);
        EXPECT_EQ(job->runs, 0);
        broken->Finalize();
        EXPECT_EQ(stats.releases, 0) << "a refused job stays the caller's";
        delete job;
        stats.releases = 0;
        c.fail(false);

        // The same pool starts once the fault is gone.
        EXPECT_EQ(broken->Initialize(&brokenLog), 1);
        EXPECT_TRUE(Pump([&] { return broken->ThreadCount() == 2; }, 3000));
        broken->Finalize();
        broken->Release();
    }
}
} // namespace
