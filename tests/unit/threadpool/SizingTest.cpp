// The manager thread: first threads, growth, retirement, the load verdict.
#include "ThreadPoolTestKit.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
// The manager and the pool's size: ctest -R ThreadPoolSizing.
class ThreadPoolSizing : public ThreadPoolTest {
protected:
    // A pool whose manager's cycle is quick, so that a test counts cycles in the log instead of
    // waiting for the clock; or one too long to come, so that only the manager's wakes can
    // change the pool.
    void StartPoolCycling(DWORD cycleMs) {
        CThreadPoolApi api = PoolFaults::Api();
        api.managerCycleMs = cycleMs;
        MakePool(api);
        StartPool();
    }
    static const DWORD kQuickCycleMs = 150;
    static const DWORD kNoCycleMs = 600000;
};

TEST(ThreadPoolSizingLoad, BusyShareDecidesGrowthAndRetirement) {
    struct Case {
        const char* name;
        I32 busy;
        I32 threads;
        PoolLoad expected;
    } cases[] = {
        {"no threads", 0, 0, LOAD_BUSY},
        {"all busy", 2, 2, LOAD_BUSY},
        {"9 of 10 busy", 9, 10, LOAD_BUSY},
        {"exactly 0.8 stays", 4, 5, LOAD_STEADY},
        {"exactly 0.2 stays", 2, 10, LOAD_STEADY},
        {"half busy", 1, 2, LOAD_STEADY},
        {"1 of 10 busy", 1, 10, LOAD_IDLE},
        {"all waiting", 0, 3, LOAD_IDLE},
        // The count, not the busy number, says whether there are threads at all.
        {"busy threads but a count of 0", 2, 0, LOAD_BUSY},
        {"a count below 0", 0, -1, LOAD_BUSY},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AssessLoad(c.busy, c.threads), c.expected) << c.name;
}

TEST(ThreadPoolSizingLoad, WorkingAndEndingThreadsCountAsBusy) {
    struct Case {
        ThreadState state;
        bool busy;
    } cases[] = {{THREAD_STATE_CREATED, false},
                 {THREAD_STATE_WAITING, false},
                 {THREAD_STATE_WORKING, true},
                 {THREAD_STATE_EXITED, true}};
    for (const Case& c : cases)
        EXPECT_EQ(CountsAsBusy(c.state), c.busy) << c.state;
}

TEST_F(ThreadPoolSizing, StartsWithTwoThreadsThatGoWaiting) {
    StartPool();
    ASSERT_TRUE(Pump([&] { return log.CountStartingWith("thread id=") >= 2; }));
    ASSERT_TRUE(Settle());
    std::vector<int> created;
    for (const std::string& line : log.Lines()) {
        int id = 0;
        if (sscanf(line.c_str(), "create new thread id=%d\n", &id) == 1)
            created.push_back(id);
    }
    ASSERT_EQ(created.size(), 2u);
    for (int id : created) {
        char waiting[64];
        snprintf(waiting, sizeof waiting, "thread id=%d set new state 2\n", id);
        EXPECT_EQ(log.Count(waiting), 1) << id;
    }
    EXPECT_EQ(pool->ThreadCountForTesting(), 2);
}

TEST_F(ThreadPoolSizing, GrowsByTwoWhenBusyAndShrinksOneByOneToTwo) {
    StartPoolCycling(kQuickCycleMs);
    const ManualEvent& gate = KeptGate();
    TestJob& first = KeptJob();
    TestJob& second = KeptJob();
    first.gate = &gate;
    second.gate = &gate;
    pool->AddJob(&first, 0, 0, nullptr);
    pool->AddJob(&second, 0, 0, nullptr);
    ASSERT_TRUE(Pump([&] { return pool->ThreadCountForTesting() == 4; }, 4000));
    gate.Set();
    ASSERT_TRUE(Pump([&] { return stats.runs == 2; }));
    log.Clear();

    // Four idle threads: one retired per cycle until two are left, then left alone.
    ASSERT_TRUE(Pump([&] { return pool->ThreadCountForTesting() == 2; }, 8000));
    // Two more cycles that find two threads leave them alone.
    const int atTwo = log.Count("now thread count is =2 \n");
    ASSERT_TRUE(Pump([&] { return log.Count("now thread count is =2 \n") >= atTwo + 2; }, 3500));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(pool->ThreadCountForTesting(), 2);
    std::vector<int> counts;
    for (const std::string& line : log.Lines()) {
        int count = 0;
        if (sscanf(line.c_str(), "now thread count is =%d \n", &count) == 1)
            counts.push_back(count);
    }
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back(), 2);
    for (size_t i = 1; i < counts.size(); ++i)
        EXPECT_GE(counts[i], counts[i - 1] - 1) << "at most one thread retired per cycle";
    for (int count : counts)
        EXPECT_GE(count, 2);
    EXPECT_EQ(log.CountStartingWith("release thread id="), 2);
}

TEST_F(ThreadPoolSizing, ABusyPoolWithWorkWaitingGrowsAgainOnceItsNewThreadsAreAtWork) {
    StartPoolCycling(kNoCycleMs);
    const ManualEvent& gate = KeptGate();
    std::vector<TestJob*> jobs;
    for (int i = 0; i < 16; ++i) {
        jobs.push_back(&KeptJob(i));
        jobs.back()->gate = &gate;
        pool->AddJob(jobs.back(), 0, 0, nullptr);
        // The look these first two wake may find their threads not yet at work; the next one,
        // woken by the rest, finds both busy.
        if (i == 1) {
            ASSERT_TRUE(Pump([&] { return jobs[0]->runs == 1 && jobs[1]->runs == 1; }));
        }
    }
    // Five steps of two, each as soon as the threads of the step before have taken their jobs:
    // no timed cycle comes in this test.
    ASSERT_TRUE(Pump([&] { return pool->ThreadCountForTesting() >= 12; }));
    gate.Set();
    ASSERT_TRUE(Pump([&] { return stats.runs == 16; }));
    pool->Finalize();
}

TEST_F(ThreadPoolSizing, ABurstOfBlockingJobsGrowsAFreshPoolToItsSizeWithoutATimedCycle) {
    // However the manager's wakes and the threads' start fall, the pool grows two threads a
    // step while jobs wait and every thread is busy, up to 64: the burst comes as the pool
    // starts, one worker object queued again and again, and no timed cycle ever comes.
    int turn = 0;
    // Outlives every pool of the test: what one turn posted may arrive in a later one.
    RecordingCallBack callback;
    for (int jobs : {3, 8, 8, 8, 8, 21, 70}) {
        // Every other turn the burst comes before the first threads wait for work.
        const bool threadsWaiting = ++turn % 2 == 0;
        SCOPED_TRACE("jobs " + std::to_string(jobs) + (threadsWaiting ? ", threads waiting" : ""));
        CThreadPoolApi api = PoolFaults::Api();
        api.managerCycleMs = kNoCycleMs;
        MakePool(api);
        const ManualEvent& gate = KeptGate();
        TestJob& job = KeptJob(jobs);
        job.gate = &gate;
        job.gateTimeoutMs = 60000;
        ASSERT_EQ(pool->Initialize(&log), 1);
        ASSERT_TRUE(!threadsWaiting || Pump([&] {
            int waiting = 0;
            for (const std::string& line : log.Lines())
                waiting += line.find("set new state 2") != std::string::npos ? 1 : 0;
            return waiting == 2;
        }));
        for (int i = 0; i < jobs; ++i)
            pool->AddJob(&job, 0, 0, &callback);
        const int want = jobs < 64 ? jobs : 64;
        EXPECT_TRUE(Pump([&] { return job.runs >= want; }, 20000))
            << "runs " << job.runs << ", threads " << pool->ThreadCountForTesting();
        EXPECT_GE(pool->ThreadCountForTesting(), want);
        EXPECT_LE(pool->ThreadCountForTesting(), 65);
        gate.Set();
        EXPECT_TRUE(Pump([&] { return job.runs == jobs && pool->IdleForTesting(); }, 20000));
        pool->Finalize();
        EXPECT_TRUE(FlushPosted());
        EXPECT_EQ(log.Count("kill one\n"), 0);
        log.Clear();
    }
}

TEST_F(ThreadPoolSizing, AThreadThatLeavesWhileWorkWaitsIsReplacedAtOnce) {
    StartPoolCycling(kNoCycleMs);
    const ManualEvent& hold = KeptGate();
    const ManualEvent& leave = KeptGate();
    TestJob& holder = KeptJob(-1);
    TestJob& leaver = KeptJob(-2);
    holder.gate = &hold;
    leaver.gate = &leave;
    leaver.result = 0;
    pool->AddJob(&holder, 0, 0, nullptr);
    ASSERT_TRUE(Pump([&] { return holder.runs == 1; }));
    // The cycle these jobs wake finds both threads busy but cannot add any.
    PoolFaults::workerStartsFail = true;
    const int cycles = log.CountStartingWith("now thread count is =");
    std::vector<TestJob*> waiting;
    pool->AddJob(&leaver, 0, 0, nullptr);
    for (int i = 0; i < 2; ++i) {
        waiting.push_back(&KeptJob(i));
        pool->AddJob(waiting.back(), 0, 0, nullptr);
    }
    ASSERT_TRUE(Pump([&] {
        return leaver.runs == 1 && log.CountStartingWith("now thread count is =") > cycles;
    }));
    PoolFaults::workerStartsFail = false;
    // No timed cycle comes: only the leaving thread's wake can start the thread they need.
    leave.Set();
    ASSERT_TRUE(Pump([&] { return waiting[0]->runs == 1 && waiting[1]->runs == 1; }));
    hold.Set();
    pool->Finalize();
}

TEST_F(ThreadPoolSizing, WhenEveryThreadHasEndedTheNextCycleStartsTwo) {
    StartPoolCycling(kQuickCycleMs);
    // Keep the manager from replacing threads until both have ended.
    PoolFaults::workerStartsFail = true;
    for (int i = 0; i < 2; ++i) {
        TestJob* job = new TestJob(stats, i);
        job->result = 0;
        pool->AddJob(job, 0, 1, nullptr);
    }
    ASSERT_TRUE(Pump([&] { return pool->ThreadCountForTesting() == 0; }, 4000));
    ASSERT_TRUE(Pump([&] { return log.Count("now thread count is =0 \n") >= 1; }, 3000));
    EXPECT_EQ(log.CountStartingWith("release thread id="), 2);
    log.Clear();
    // Turned off here, the refusal could fall between a cycle's two starts and leave one thread,
    // which an idle pool keeps.
    PoolFaults::workerStartsRecover = true;
    ASSERT_TRUE(Pump([&] { return pool->ThreadCountForTesting() == 2; }, 3000));
    ASSERT_TRUE(FlushPosted());
    EXPECT_EQ(log.CountStartingWith("create new thread id="), 2);
}

} // namespace
