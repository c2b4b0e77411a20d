// What the pool does when Windows says no: signals beyond 64, a full message queue, a
// semaphore or thread that cannot be created, an allocation that fails.
#include "ThreadPoolTestKit.h"
#include "hostkit/DebugOutputCapture.h"
#include "threadpool/CPostedMessageLedger.h"
#include "threadpool/CThreadPoolCallBack.h"
#include "threadpool/DroppedForMemory.h"
#include "threadpool/PoolMemory.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <new>

namespace {
// Refused Win32 calls and full queues: ctest -R ThreadPoolFailure.
class ThreadPoolFailure : public ThreadPoolTest {};

TEST_F(ThreadPoolFailure, NoQueuedJobIsLeftWithoutASignal) {
    StartPool();
    // Hundreds of jobs outstanding at once, far more than threads can take: every one must
    // still run, with no later AddJob to wake anybody.
    ManualEvent gate;
    for (int i = 0; i < 300; ++i) {
        TestJob* job = new TestJob(stats, i);
        job->gate = &gate;
        pool->AddJob(job, 0, 1, nullptr);
    }
    gate.Set();
    ASSERT_TRUE(Pump([&] { return stats.releases == 300; }, 20000)) << stats.runs;
    EXPECT_EQ(stats.runs, 300);
}

// Busy-waits, so the caller sees a change within microseconds rather than a scheduler tick.
bool SpinUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    while (!done())
        if (::GetTickCount() - start >= timeoutMs)
            return done();
    return true;
}

void SpinForMicroseconds(double us) {
    LARGE_INTEGER frequency, start, now;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);
    do
        ::QueryPerformanceCounter(&now);
    while (static_cast<double>(now.QuadPart - start.QuadPart) * 1e6 <
           us * static_cast<double>(frequency.QuadPart));
}

TEST_F(ThreadPoolFailure, AJobAddedAsTheLastFreeThreadGoesToWaitIsStillTaken) {
    StartPool();
    // One thread held and no new ones: the other is the only one to take each job.
    ManualEvent hold;
    TestJob holder(stats, -1);
    ASSERT_TRUE(HoldOneThread(holder, hold));
    // Each job is added as the thread comes back from the one before, a little later each round,
    // so that some arrive while the thread finds the queue empty and goes to wait. Nothing else
    // would wake it: a job that misses its wake is never run.
    const int kRounds = 400;
    std::vector<std::unique_ptr<TestJob>> jobs;
    for (int i = 0; i < kRounds; ++i) {
        jobs.emplace_back(new TestJob(stats, i));
        TestJob& job = *jobs.back();
        SpinForMicroseconds((i % 40) * 2.5);
        pool->AddJob(&job, 0, 0, nullptr);
        if (!SpinUntil([&] { return job.finished.load(); }, 2000)) {
            ADD_FAILURE() << "round " << i << ": the job was never taken";
            break;
        }
    }
    hold.Set();
    // Before the jobs go: one that was never taken is still queued.
    pool->Finalize();
    EXPECT_EQ(stats.runs, static_cast<int>(jobs.size()) + 1);
}

TEST_F(ThreadPoolFailure, AFullQueueStallsNoThreadAndEverythingArrivesInOrderLater) {
    StartPool();
    RecordingCallBack callback;
    PoolFaults::postsFail = true;
    const int kJobs = 30;
    const int kNotices = 2;
    std::vector<TestJob*> jobs;
    for (int i = 0; i < kJobs; ++i) {
        jobs.push_back(new TestJob(stats, i));
        jobs.back()->notices = kNotices;
        jobs.back()->releaseSeenBy = &callback;
        pool->AddJob(jobs.back(), 0, 1, &callback);
    }
    // Every job runs and every notice is taken while nothing can reach the owner thread.
    ASSERT_TRUE(WaitWithoutPumping([&] { return stats.runs == kJobs; }, 5000)) << stats.runs;
    ASSERT_TRUE(WaitWithoutPumping(
        [&] {
            for (TestJob* job : jobs)
                if (!job->finished)
                    return false;
            return true;
        },
        5000));
    for (TestJob* job : jobs)
        EXPECT_EQ(job->noticesPosted, kNotices);
    // No thread is left busy waiting for the owner, so a whole manager cycle adds none.
    int most = 0;
    WaitWithoutPumping(
        [&] {
            most = std::max(most, pool->ThreadCountForTesting());
            return false;
        },
        1100);
    EXPECT_LE(most, 4);
    EXPECT_TRUE(callback.events.empty());

    PoolFaults::postsFail = false;
    ASSERT_TRUE(Pump([&] { return stats.releases == kJobs; }));
    const std::vector<CallEvent::Kind> life = {
        CallEvent::Begin, CallEvent::Notice, CallEvent::Notice, CallEvent::End, CallEvent::Release};
    for (TestJob* job : jobs)
        EXPECT_EQ(callback.KindsOf(job), life);
    std::vector<U32> noticeValues;
    for (const CallEvent& event : callback.events)
        if (event.kind == CallEvent::Notice && event.worker == jobs[0])
            noticeValues.push_back(event.value2);
    EXPECT_EQ(noticeValues, (std::vector<U32>{0, 1}));

    // With the list drained the pool posts again.
    RecordingCallBack later;
    TestJob* after = new TestJob(stats, 99);
    pool->AddJob(after, 0, 1, &later);
    ASSERT_TRUE(Pump([&] { return stats.releases == kJobs + 1; }));
    EXPECT_EQ(later.Count(CallEvent::End), 1);
}

// Counts notices and the ones that came out of their order; owner thread only.
class InOrderCallBack : public IThreadWorkerCallBack {
public:
    I32 OnWorkerBegin(IThreadWorker*, IThreadWorkerCallBack*) override { return 1; }
    I32 OnWorkerEnd(IThreadWorker*, IThreadWorkerCallBack*) override {
        ended = true;
        return 1;
    }
    I32 OnWorkerNotify(IThreadWorker*, IThreadWorkerCallBack*, U32, U32 number) override {
        outOfOrder += number == received ? 0 : 1;
        ++received;
        return 1;
    }
    std::atomic<U32> received{0};
    int outOfOrder = 0;
    bool ended = false;
};

// However long the owner thread is held up, the job stops by itself.
const DWORD kChattyLimitMs = 4000;
const U32 kNoticesAhead = 1000;

// Numbers its notices and keeps a thousand of them on their way until told to stop: however
// fast the owner hands them on, there are always more.
class ChattyJob : public TThreadWorkerImpl<ChattyJob> {
public:
    explicit ChattyJob(const InOrderCallBack& callback) : callback_(callback) {}
    I32 DoWork(U32) override {
        const DWORD start = ::GetTickCount();
        while (!stop && ::GetTickCount() - start < kChattyLimitMs) {
            if (sent - callback_.received < kNoticesAhead) {
                SendNotice(0, sent);
                ++sent;
            } else {
                ::Sleep(0);
            }
        }
        return 1;
    }
    std::atomic<bool> stop{false};
    std::atomic<U32> sent{0};

private:
    const InOrderCallBack& callback_;
};

TEST_F(ThreadPoolFailure, DrainingASpillListThatKeepsGrowingLeavesTheOwnerItsLoop) {
    StartPool();
    InOrderCallBack callback;
    ChattyJob job(callback);
    PoolFaults::postsFail = true;
    pool->AddJob(&job, 0, 0, &callback);
    ASSERT_TRUE(WaitWithoutPumping([&] { return job.sent == kNoticesAhead; }, 5000));
    // The owner's own loop: the longest pass, spilled notices handed on in between.
    const DWORD start = ::GetTickCount();
    DWORD last = start, longest = 0;
    while (last - start < 1500) {
        PumpPendingMessages();
        const DWORD now = ::GetTickCount();
        longest = std::max(longest, now - last);
        last = now;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    job.stop = true;
    EXPECT_LT(longest, 500u) << job.sent << " notices sent";
    EXPECT_GT(callback.received, kNoticesAhead) << "the list was drained meanwhile";

    PoolFaults::postsFail = false;
    ASSERT_TRUE(Pump([&] { return callback.ended; }, 10000)) << callback.received;
    EXPECT_EQ(callback.received.load(), job.sent.load());
    EXPECT_EQ(callback.outOfOrder, 0);
    RecordProperty("notices", static_cast<int>(callback.received.load()));
}

TEST_F(ThreadPoolFailure, ShutdownHandsOnBeginEndAndReleaseInTheirOrder) {
    // The begin is queued; the end and the release cannot be posted while Finalize runs.
    for (const bool pumpBeforeRelease : {true, false}) {
        SCOPED_TRACE(pumpBeforeRelease ? "owner pumps before Release" : "Release at once");
        CThreadPool* stopping = new CThreadPool(PoolFaults::Api());
        RecordingThreadLog stoppingLog;
        ASSERT_EQ(stopping->Initialize(&stoppingLog), 1);
        ASSERT_TRUE(Pump([&] { return stopping->ThreadCountForTesting() == 2; }, 3000));
        RecordingCallBack callback;
        ManualEvent gate;
        TestJob* job = new TestJob(stats, 1);
        job->gate = &gate;
        job->releaseSeenBy = &callback;
        stopping->AddJob(job, 0, 1, &callback);
        ASSERT_TRUE(WaitWithoutPumping(
            [&] { return MessagePending(stopping->WindowForTesting(), WM_THREADPOOL_WORKERBEGIN); },
            5000));
        PoolFaults::postsFail = true;
        gate.Set();
        stopping->Finalize();
        PoolFaults::postsFail = false;
        EXPECT_EQ(stoppingLog.Count("kill one\n"), 0);
        if (pumpBeforeRelease) {
            ASSERT_TRUE(Pump([&] { return stats.releases == 1; }));
        }
        stopping->Release();

        EXPECT_EQ(stats.releases, 1);
        // Without a pump, begin and end go with the window; a release is the last word.
        const std::vector<CallEvent::Kind> expected =
            pumpBeforeRelease
                ? std::vector<CallEvent::Kind>{CallEvent::Begin, CallEvent::End, CallEvent::Release}
                : std::vector<CallEvent::Kind>{CallEvent::Release};
        EXPECT_EQ(callback.KindsOf(job), expected);
        EXPECT_EQ(CThreadPoolCallBack::Instance().SizeForTesting(), 0u);
        EXPECT_EQ(CPostedMessageLedger::Instance().OutstandingForTesting(), 0u);
        stats.releases = 0;
    }
}

// Writes nowhere and allocates nothing, so the allocations a test counts are the pool's.
class SilentLog : public IThreadLog {
public:
    void Output(const char*) override {}
};

TEST_F(ThreadPoolFailure, AJobThatCannotBeQueuedLeavesNoTraceAndThePoolGoesOn) {
    static SilentLog silent; // outlives the pool, which TearDown stops
    StartPool(&silent);
    CThreadPoolCallBack& registry = CThreadPoolCallBack::Instance();
    struct Case {
        const char* name;
        size_t nth; // which of AddJob's allocations fails
    } cases[] = {{"message slots", 0}, {"queue record", 1}, {"registration", 2}, {"holds", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCallBack callback;
        TestJob job(stats);
        DebugOutputCapture capture;
        DroppedForMemory::ReportAgainForTesting();
        PoolMemory::RefuseForTesting(c.nth);
        const I32 answer = pool->AddJob(&job, 0, 0, &callback);
        PoolMemory::WithdrawRefusalForTesting();
        EXPECT_TRUE(PoolMemory::RefusedForTesting());
        EXPECT_EQ(answer, 0) << "nothing was queued";
        EXPECT_FALSE(registry.IsRegistered(&job, &callback));
        EXPECT_EQ(registry.SizeForTesting(), 0u);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(job.runs, 0);
        EXPECT_TRUE(callback.events.empty());
        std::vector<std::string> reports;
        for (const std::string& line : capture.Lines())
            if (line.find("Quenfar.dll: ") == 0)
                reports.push_back(line);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].find("Quenfar.dll: out of memory: a job (AddJob answered 0) dropped "
                                  "at CThreadPool.cpp:"),
                  0u)
            << reports[0];

        pool->AddJob(&job, 0, 0, &callback);
        ASSERT_TRUE(Pump([&] { return callback.Count(CallEvent::End) == 1; }));
        EXPECT_EQ(callback.Count(CallEvent::Begin), 1);
    }
}

TEST_F(ThreadPoolFailure, WithoutAWindowJobsRunButNothingIsPosted) {
    PoolFaults::windowFails = true;
    ASSERT_EQ(pool->Initialize(&log), 0) << "a pool that can send nothing back says so";
    EXPECT_EQ(log.Count("createwindow fail!\n"), 1);
    EXPECT_EQ(pool->WindowForTesting(), nullptr);
    RecordingCallBack callback;
    TestJob job(stats);
    job.notices = 2;
    EXPECT_EQ(pool->AddJob(&job, 0, 0, &callback), 1) << "the job is queued all the same";
    EXPECT_FALSE(CThreadPoolCallBack::Instance().IsRegistered(&job, &callback))
        << "nothing would ever withdraw it";
    ASSERT_TRUE(Pump([&] { return job.finished.load(); }));
    EXPECT_EQ(job.noticesPosted, 0);
    char* text = new char[8]();
    EXPECT_EQ(pool->Log(text), 0) << "the line stays with its writer";
    delete[] text;
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(callback.events.empty());
    EXPECT_EQ(log.CountStartingWith("thread id="), 0);
    pool->Finalize();
}

// Notes each release made off the thread that made the job.
class OwnerReleasedJob : public TestJob {
public:
    OwnerReleasedJob(JobStats& stats, std::atomic<int>& offOwner)
        : TestJob(stats), owner_(::GetCurrentThreadId()), offOwner_(offOwner) {}
    ~OwnerReleasedJob() override {
        if (::GetCurrentThreadId() != owner_)
            ++offOwner_;
    }

private:
    const DWORD owner_;
    std::atomic<int>& offOwner_;
};

TEST_F(ThreadPoolFailure, WithoutAWindowFinishedAutoDeleteJobsAreReleasedOnTheOwnerThread) {
    for (const bool finalizeFirst : {true, false}) {
        SCOPED_TRACE(finalizeFirst ? "Finalize, then Release" : "Release alone");
        PoolFaults::windowFails = true;
        CThreadPool* windowless = new CThreadPool(PoolFaults::Api());
        RecordingThreadLog windowlessLog;
        ASSERT_EQ(windowless->Initialize(&windowlessLog), 0);
        PoolFaults::windowFails = false;
        ASSERT_EQ(windowless->WindowForTesting(), nullptr);
        std::atomic<int> offOwner{0};
        for (int i = 0; i < 5; ++i)
            windowless->AddJob(new OwnerReleasedJob(stats, offOwner), 0, 1, nullptr);
        ASSERT_TRUE(WaitWithoutPumping(
            [&] { return stats.runs == 5 && windowless->IdleForTesting(); }, 5000));
        EXPECT_EQ(stats.releases, 0) << "a finished job waits for the owner thread";
        if (finalizeFirst) {
            windowless->Finalize();
            EXPECT_EQ(stats.releases, 5);
        }
        windowless->Release();
        EXPECT_EQ(stats.releases, 5);
        EXPECT_EQ(offOwner, 0);
        stats.runs = 0;
        stats.releases = 0;
    }
}

TEST_F(ThreadPoolFailure, APoolThatCannotStartRunsNoThreadAndAcceptsNoJob) {
    struct Case {
        const char* name;
        std::atomic<bool>& fails;
    } cases[] = {{"semaphores", PoolFaults::semaphoresFail},
                 {"manager thread", PoolFaults::managerStartFails}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CThreadPool* broken = new CThreadPool(PoolFaults::Api());
        RecordingThreadLog brokenLog;
        c.fails = true;
        EXPECT_EQ(broken->Initialize(&brokenLog), 0);
        TestJob* job = new TestJob(stats);
        EXPECT_EQ(broken->AddJob(job, 0, 1, nullptr), 0);
        // A manager or worker waiting on a missing semaphore would report cycle after cycle:
        // there is nothing to wait for but time.
        PumpMessagesFor(600);
        EXPECT_EQ(brokenLog.CountStartingWith("now thread count is ="), 0);
        EXPECT_EQ(brokenLog.CountStartingWith("create new thread id="), 0);
        EXPECT_EQ(broken->ThreadCountForTesting(), 0);
        EXPECT_EQ(job->runs, 0);
        broken->Finalize();
        EXPECT_EQ(stats.releases, 0) << "a refused job stays the caller's";
        delete job;
        stats.releases = 0;
        c.fails = false;

        // The same pool starts once the fault is gone.
        EXPECT_EQ(broken->Initialize(&brokenLog), 1);
        EXPECT_TRUE(Pump([&] { return broken->ThreadCountForTesting() == 2; }, 3000));
        broken->Finalize();
        broken->Release();
    }
}
} // namespace
