// The hidden window, its messages and the callback registry.
#include "ThreadPoolTestKit.h"
#include "threadpool/CPostedMessageLedger.h"
#include "threadpool/CThreadPoolCallBack.h"

#include <set>

namespace {
// The window and the registry: ctest -R ThreadPoolWindow.
class ThreadPoolWindow : public ThreadPoolTest {};

TEST_F(ThreadPoolWindow, WindowIsAHiddenTopLevelWindowOfTheOwnerThread) {
    StartPool();
    HWND window = pool->WindowForTesting();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(::FindWindowA("HallThreadPoolWindow", "HallThreadPoolWindow"), window);
    EXPECT_FALSE(::IsWindowVisible(window));
    EXPECT_EQ(::GetParent(window), nullptr);
    EXPECT_EQ(::GetWindowThreadProcessId(window, nullptr), ::GetCurrentThreadId());
}

TEST_F(ThreadPoolWindow, ARegisteredJobGetsBeginNoticesAndEndInOrder) {
    StartPool();
    RecordingCallBack callback;
    TestJob* job = new TestJob(stats, 5);
    job->notices = 3;
    pool->AddJob(job, 0, 1, &callback);
    ASSERT_TRUE(Pump([&] { return stats.releases == 1; }));
    ASSERT_EQ(callback.events.size(), 5u);
    EXPECT_EQ(callback.events[0].kind, CallEvent::Begin);
    for (U32 i = 0; i < 3; ++i) {
        EXPECT_EQ(callback.events[1 + i].kind, CallEvent::Notice);
        EXPECT_EQ(callback.events[1 + i].value1, 5u);
        EXPECT_EQ(callback.events[1 + i].value2, i);
    }
    EXPECT_EQ(callback.events[4].kind, CallEvent::End);
    for (const CallEvent& event : callback.events) {
        EXPECT_EQ(event.worker, job);
        EXPECT_EQ(event.callback, &callback);
    }
    EXPECT_FALSE(CThreadPoolCallBack::Instance().IsRegistered(job, &callback));
}

TEST_F(ThreadPoolWindow, AJobWithoutCallbackGetsNoMessagesButIsStillReleased) {
    StartPool();
    TestJob* job = new TestJob(stats);
    job->notices = 2;
    pool->AddJob(job, 0, 1, nullptr);
    ASSERT_TRUE(Pump([&] { return stats.releases == 1; }));
    // Its notices were posted and then dropped: nobody was registered for them.
    EXPECT_TRUE(Settle());
}

TEST_F(ThreadPoolWindow, UnregisteringDropsMessagesAlreadyOnTheirWay) {
    StartPool();
    RecordingCallBack callback;
    ManualEvent gate;
    TestJob job(stats);
    job.gate = &gate;
    job.notices = 2;
    pool->AddJob(&job, 0, 0, &callback);
    ASSERT_TRUE(Pump([&] { return callback.Count(CallEvent::Begin) == 1; }));
    // Another callback's withdrawal leaves the registration alone.
    RecordingCallBack other;
    pool->UnregisterCallBack(&job, &other);
    EXPECT_TRUE(CThreadPoolCallBack::Instance().IsRegistered(&job, &callback));

    gate.Set();
    ASSERT_TRUE(WaitWithoutPumping(
        [&] { return MessagePending(pool->WindowForTesting(), WM_THREADPOOL_WORKEREND); }, 5000));
    pool->UnregisterCallBack(&job, &callback);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(callback.events.size(), 1u) << "only the begin, handled before the withdrawal";
    EXPECT_EQ(job.noticesPosted, 2);
    pool->Finalize();
}

TEST_F(ThreadPoolWindow, AWorkerQueuedAgainWhileRegisteredKeepsItsFirstCallback) {
    StartPool();
    RecordingCallBack first, second;
    ManualEvent gate;
    TestJob job(stats);
    job.gate = &gate;
    pool->AddJob(&job, 0, 0, &first);
    ASSERT_TRUE(Pump([&] { return first.Count(CallEvent::Begin) == 1; }));
    pool->AddJob(&job, 0, 0, &second);
    EXPECT_TRUE(CThreadPoolCallBack::Instance().IsRegistered(&job, &first));
    gate.Set();
    ASSERT_TRUE(Pump([&] { return job.runs == 2; }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(first.Count(CallEvent::Begin), 1);
    EXPECT_EQ(first.Count(CallEvent::End), 1);
    EXPECT_TRUE(second.events.empty());
    EXPECT_EQ(CThreadPoolCallBack::Instance().SizeForTesting(), 0u);
    pool->Finalize();
}

TEST_F(ThreadPoolWindow, EachPoolWritesItsPostedLinesToItsOwnLog) {
    StartPool();
    CThreadPool* other = new CThreadPool(PoolFaults::Api());
    RecordingThreadLog otherLog;
    ASSERT_EQ(other->Initialize(&otherLog), 1);
    ASSERT_TRUE(Pump([&] { return other->ThreadCountForTesting() == 2; }, 3000));
    // A pool whose start fails after it chose its log changes nobody's.
    CThreadPool* broken = new CThreadPool(PoolFaults::Api());
    RecordingThreadLog brokenLog;
    PoolFaults::managerStartFails = true;
    ASSERT_EQ(broken->Initialize(&brokenLog), 0);
    PoolFaults::managerStartFails = false;

    ASSERT_TRUE(PostLine(pool, "line of the first pool\n"));
    ASSERT_TRUE(PostLine(other, "line of the second pool\n"));
    ASSERT_TRUE(FlushPosted());
    EXPECT_EQ(log.Count("line of the first pool\n"), 1);
    EXPECT_EQ(log.Count("line of the second pool\n"), 0);
    EXPECT_EQ(otherLog.Count("line of the second pool\n"), 1);
    EXPECT_EQ(otherLog.Count("line of the first pool\n"), 0);
    EXPECT_EQ(otherLog.CountStartingWith("create new thread id="), 2);
    EXPECT_TRUE(brokenLog.Lines().empty());

    // One pool's Finalize silences that pool alone.
    pool->Finalize();
    ASSERT_TRUE(PostLine(pool, "first pool after its Finalize\n"));
    ASSERT_TRUE(PostLine(other, "second pool after the first's Finalize\n"));
    ASSERT_TRUE(FlushPosted());
    EXPECT_EQ(otherLog.Count("second pool after the first's Finalize\n"), 1);
    EXPECT_EQ(log.Count("first pool after its Finalize\n"), 0);
    EXPECT_EQ(otherLog.Count("first pool after its Finalize\n"), 0);
    EXPECT_TRUE(brokenLog.Lines().empty());

    broken->Finalize();
    broken->Release();
    other->Finalize();
    EXPECT_TRUE(FlushPosted());
    other->Release();
}

std::vector<UINT> g_passedOn;
LRESULT CALLBACK RecordingDefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    g_passedOn.push_back(message);
    return ::DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(ThreadPoolWindow, EveryMessageIsAlsoPassedToTheDefaultProcedure) {
    g_passedOn.clear();
    CThreadPoolApi api = PoolFaults::Api();
    api.defaultProc = &RecordingDefaultProc;
    MakePool(api);
    StartPool();
    RecordingCallBack callback;
    TestJob* job = new TestJob(stats);
    job->notices = 1;
    pool->AddJob(job, 0, 1, &callback);
    ASSERT_TRUE(Pump([&] { return stats.releases == 1; }));
    // A message of nobody's is passed on as well.
    ::PostMessageA(pool->WindowForTesting(), WM_THREADPOOL_RELEASEWORKER, 0, 0);
    ::PostMessageA(pool->WindowForTesting(), WM_USER + 7, 0, 0);
    // Posted from this thread, they wait in its queue already.
    PumpPendingMessages();
    ASSERT_TRUE(Settle());
    std::multiset<UINT> passed(g_passedOn.begin(), g_passedOn.end());
    EXPECT_EQ(passed.count(WM_THREADPOOL_NOTIFY), 1u);
    EXPECT_EQ(passed.count(WM_THREADPOOL_RELEASEWORKER), 2u);
    EXPECT_GE(passed.count(WM_THREADPOOL_LOG), 4u);
    EXPECT_EQ(passed.count(WM_THREADPOOL_WORKERBEGIN), 1u);
    EXPECT_EQ(passed.count(WM_THREADPOOL_WORKEREND), 1u);
    EXPECT_EQ(passed.count(WM_USER + 7), 1u);
    EXPECT_EQ(callback.events.size(), 3u);
}

// Counts the calls any sender's message could cause.
struct ForgedWorker : IThreadWorker {
    void SetPoolCallBack(IThreadPoolCallBackInterface*) override {}
    void SetWorkerCallBack(IThreadWorkerCallBack*) override {}
    I32 Run(U32, U32) override { return 1; }
    void Release() override { ++released; }
    int released = 0;
};

TEST_F(ThreadPoolWindow, TheWindowActsOnlyOnMessagesItsPoolsPosted) {
    StartPool();
    RecordingCallBack callback;
    ManualEvent gate;
    TestJob job(stats);
    job.gate = &gate;
    pool->AddJob(&job, 0, 0, &callback);
    ASSERT_TRUE(Pump([&] { return callback.Count(CallEvent::Begin) == 1; }));

    // Payloads no pool posted: a worker to release, a notice record and a text that are not
    // heap blocks of ours, and a begin and end replayed for a registration that holds.
    ForgedWorker forged;
    NoticeRecord notice{&callback, &job, 1, 2};
    char text[] = "forged line\n";
    HWND window = pool->WindowForTesting();
    const WPARAM jobParam = reinterpret_cast<WPARAM>(static_cast<IThreadWorker*>(&job));
    const LPARAM callbackParam =
        reinterpret_cast<LPARAM>(static_cast<IThreadWorkerCallBack*>(&callback));
    ::PostMessageA(window, WM_THREADPOOL_RELEASEWORKER, reinterpret_cast<WPARAM>(&forged), 0);
    ::PostMessageA(window, WM_THREADPOOL_NOTIFY, reinterpret_cast<WPARAM>(&notice), 0);
    ::PostMessageA(window, WM_THREADPOOL_LOG, reinterpret_cast<WPARAM>(text), 0);
    ::PostMessageA(window, WM_THREADPOOL_WORKERBEGIN, jobParam, callbackParam);
    ::SendMessageA(window, WM_THREADPOOL_WORKEREND, jobParam, callbackParam);
    // Posted from this thread, they wait in its queue already.
    PumpPendingMessages();
    EXPECT_EQ(forged.released, 0);
    EXPECT_EQ(callback.events.size(), 1u);
    EXPECT_EQ(log.Count("forged line\n"), 0);
    EXPECT_TRUE(CThreadPoolCallBack::Instance().IsRegistered(&job, &callback));

    gate.Set();
    ASSERT_TRUE(Pump([&] { return callback.Count(CallEvent::End) == 1; }));
    EXPECT_EQ(callback.events.size(), 2u);
    pool->Finalize();
}

TEST_F(ThreadPoolWindow, DestroyingTheWindowFreesAndReleasesWhatIsStillPending) {
    StartPool();
    RecordingCallBack callback;
    // Run and finish without pumping: releases, lines, notices, begin and end stay queued.
    for (int i = 0; i < 5; ++i) {
        TestJob* job = new TestJob(stats, i);
        job->notices = 2;
        pool->AddJob(job, 0, 1, &callback);
    }
    ASSERT_TRUE(WaitWithoutPumping([&] { return stats.runs == 5; }, 5000));
    pool->Finalize();
    EXPECT_EQ(stats.releases, 0);
    pool->Release();
    pool = nullptr;
    EXPECT_EQ(stats.releases, 5);
    EXPECT_EQ(stats.live, 0);
    // Pending notices are still handed on; begin and end go with the window.
    EXPECT_EQ(callback.Count(CallEvent::Notice), 10);
    EXPECT_EQ(callback.Count(CallEvent::Begin), 0);
    EXPECT_EQ(CPostedMessageLedger::Instance().OutstandingForTesting(), 0u);
    EXPECT_EQ(CThreadPoolCallBack::Instance().SizeForTesting(), 0u);
}
} // namespace
