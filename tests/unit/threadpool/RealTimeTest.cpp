// The pool's real time limits, measured on the clock: the manager's cycle and Finalize's waits
// as the module's pools have them. The other pool tests count cycles and orders instead; these
// have an executable of their own, to run alone (ctest -R threadpool_realtime_tests).
#include "ThreadPoolTestKit.h"
#include "threadpool/CThreadPoolCallBack.h"

namespace {
class ThreadPoolRealTime : public ThreadPoolTest {};

TEST_F(ThreadPoolRealTime, AnIdlePoolReportsItsCountOnceACycle) {
    StartPool();
    log.Clear();
    const DWORD start = ::GetTickCount();
    ASSERT_TRUE(Pump([&] { return log.Count("now thread count is =2 \n") >= 3; }, 5000));
    const DWORD took = ::GetTickCount() - start;
    // Three cycles of 1000 ms each, the first already under way.
    EXPECT_GE(took, 1800u);
    EXPECT_EQ(log.CountStartingWith("now thread count is ="), 3);
}

TEST_F(ThreadPoolRealTime, FinalizeGivesUpOnStuckThreadsAndForgetsTheirRegistrations) {
    StartPool();
    RecordingCallBack callback;
    // Given up, the jobs go on in their Run until TearDown opens their gate: they outlive the body.
    TestJob& first = KeptJob(1);
    TestJob& second = KeptJob(2);
    ASSERT_TRUE(HoldTwoInRun(first, second, callback));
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
}
} // namespace
