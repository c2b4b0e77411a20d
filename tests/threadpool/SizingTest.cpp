// The manager thread: first threads, growth, retirement, the load verdict.
#include "ThreadPoolTestKit.h"

#include <cstdio>

namespace {
CThreadPool::ThreadTable TableOf(const std::vector<I32>& states) {
    CThreadPool::ThreadTable table;
    I32 id = 100;
    for (I32 state : states) {
        CThreadPool::ThreadRecord& record = table[id];
        record.threadId = static_cast<U32>(id++);
        record.state = state;
    }
    return table;
}

TEST(ThreadPoolLoad, BusyShareDecidesGrowthAndRetirement) {
    const I32 W = CThreadPool::THREAD_STATE_WAITING, B = CThreadPool::THREAD_STATE_WORKING,
              X = CThreadPool::THREAD_STATE_EXITED, C = CThreadPool::THREAD_STATE_CREATED;
    struct Case {
        const char* name;
        std::vector<I32> states;
        I32 expected;
    } cases[] = {
        {"no threads", {}, CThreadPool::LOAD_BUSY},
        {"all busy", {B, B}, CThreadPool::LOAD_BUSY},
        {"exited threads count as busy", {B, X}, CThreadPool::LOAD_BUSY},
        {"9 of 10 busy", {B, B, B, B, B, B, B, B, B, W}, CThreadPool::LOAD_BUSY},
        {"exactly 0.8 stays", {B, B, B, B, W}, CThreadPool::LOAD_STEADY},
        {"exactly 0.2 stays", {B, B, W, W, W, W, W, W, W, W}, CThreadPool::LOAD_STEADY},
        {"half busy", {B, W}, CThreadPool::LOAD_STEADY},
        {"1 of 10 busy", {B, W, W, W, W, W, W, W, W, W}, CThreadPool::LOAD_IDLE},
        {"all waiting", {W, W, W}, CThreadPool::LOAD_IDLE},
        {"created is not busy", {C, C}, CThreadPool::LOAD_IDLE},
    };
    for (const Case& c : cases) {
        CThreadPool::ThreadTable table = TableOf(c.states);
        EXPECT_EQ(CThreadPool::AssessLoad(table, static_cast<I32>(table.size())), c.expected)
            << c.name;
    }
    // The count, not the table, says whether there are threads at all.
    EXPECT_EQ(CThreadPool::AssessLoad(TableOf({W, W}), 0), CThreadPool::LOAD_BUSY);
    EXPECT_EQ(CThreadPool::AssessLoad(TableOf({}), -1), CThreadPool::LOAD_BUSY);
}

TEST_F(ThreadPoolTest, StartsWithTwoThreadsThatGoWaiting) {
    StartPool();
    ASSERT_TRUE(Pump([&] { return log.CountStartingWith("thread id=") >= 2; }));
    Drain(100);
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
    EXPECT_EQ(pool->ThreadCount(), 2);
}

TEST_F(ThreadPoolTest, GrowsByTwoWhenBusyAndShrinksOneByOneToTwo) {
    StartPool();
    Gate gate;
    TestJob first(stats), second(stats);
    first.gate = &gate;
    second.gate = &gate;
    pool->AddJob(&first, 0, 0, nullptr);
    pool->AddJob(&second, 0, 0, nullptr);
    ASSERT_TRUE(Pump([&] { return pool->ThreadCount() == 4; }, 4000));
    gate.Open();
    ASSERT_TRUE(Pump([&] { return stats.runs == 2; }));
    log.Clear();

    // Four idle threads: one retired per cycle until two are left, then left alone.
    ASSERT_TRUE(Pump([&] { return pool->ThreadCount() == 2; }, 8000));
    Drain(2200);
    EXPECT_EQ(pool->ThreadCount(), 2);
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

TEST_F(ThreadPoolTest, WhenEveryThreadHasEndedTheNextCycleStartsTwo) {
    StartPool();
    // Keep the manager from replacing threads until both have ended.
    CThreadPoolHooks::SetWorkerStartsFail(true);
    for (int i = 0; i < 2; ++i) {
        TestJob* job = new TestJob(stats, i);
        job->result = 0;
        pool->AddJob(job, 0, 1, nullptr);
    }
    ASSERT_TRUE(Pump([&] { return pool->ThreadCount() == 0; }, 4000));
    ASSERT_TRUE(Pump([&] { return log.Count("now thread count is =0 \n") >= 1; }, 3000));
    EXPECT_EQ(log.CountStartingWith("release thread id="), 2);
    log.Clear();
    CThreadPoolHooks::SetWorkerStartsFail(false);
    ASSERT_TRUE(Pump([&] { return pool->ThreadCount() == 2; }, 3000));
    Drain(100);
    EXPECT_EQ(log.CountStartingWith("create new thread id="), 2);
}

TEST_F(ThreadPoolTest, AnIdlePoolReportsItsCountOnceACycle) {
    StartPool();
    log.Clear();
    const DWORD start = ::GetTickCount();
    ASSERT_TRUE(Pump([&] { return log.Count("now thread count is =2 \n") >= 3; }, 5000));
    const DWORD took = ::GetTickCount() - start;
    // Three cycles of 1000 ms each, the first already under way.
    EXPECT_GE(took, 1800u);
    EXPECT_EQ(log.CountStartingWith("now thread count is ="), 3);
}
} // namespace
