// Jobs, the queue and the worker threads.
#include "ThreadPoolTestKit.h"
#include "hostkit/DebugOutputCapture.h"
#include "threadpool/CThreadPoolCallBack.h"

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>

namespace {
// Jobs, the queue and the workers: ctest -R ThreadPoolQueue.
class ThreadPoolQueue : public ThreadPoolTest {};

std::string StateLine(U32 threadId, int state) {
    char line[64];
    snprintf(line, sizeof line, "thread id=%d set new state %d\n", static_cast<int>(threadId),
             state);
    return line;
}

TEST_F(ThreadPoolQueue, JobsStartInTheOrderTheyWereAdded) {
    StartPool();
    // One thread held by a long job and no new threads: the other runs the rest one by one.
    ManualEvent hold;
    TestJob holder(stats, -1);
    ASSERT_TRUE(HoldOneThread(holder, hold));

    std::vector<std::unique_ptr<TestJob>> jobs;
    for (int i = 0; i < 30; ++i) {
        jobs.emplace_back(new TestJob(stats, i));
        pool->AddJob(jobs.back().get(), static_cast<U32>(i), 0, nullptr);
    }
    ASSERT_TRUE(Pump([&] { return stats.runs == 31; }));
    std::vector<int> order = stats.Order();
    ASSERT_EQ(order.size(), 31u);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(order[i + 1], i);
    hold.Set();
    pool->Finalize();
}

TEST_F(ThreadPoolQueue, RunGetsItsPoolThreadAndParameter) {
    StartPool();
    struct Probe : TThreadWorkerImpl<Probe> {
        I32 DoWork(U32 param) override {
            seenParam = param;
            sameThread = RunningThreadId() == ::GetCurrentThreadId();
            poolSet = PoolCallBack() != nullptr;
            done = true;
            return 1;
        }
        std::atomic<U32> seenParam{0};
        std::atomic<bool> sameThread{false}, poolSet{false}, done{false};
    } probe;
    pool->AddJob(&probe, 0xCAFE, 0, nullptr);
    ASSERT_TRUE(Pump([&] { return probe.done.load(); }));
    EXPECT_EQ(probe.seenParam.load(), 0xCAFEu);
    EXPECT_TRUE(probe.sameThread);
    EXPECT_TRUE(probe.poolSet);
    pool->Finalize();
}

TEST_F(ThreadPoolQueue, AWakeWithAnEmptyQueueGoesBackToWaiting) {
    StartPool();
    // Both threads have said they wait, and those lines are in.
    ASSERT_TRUE(Pump([&] { return log.CountStartingWith("thread id=") >= 2; }));
    ASSERT_TRUE(Settle());
    log.Clear();
    pool->WakeIdleWorkerForTesting();
    ASSERT_TRUE(Pump([&] { return log.CountStartingWith("thread id=") >= 2; }));
    ASSERT_TRUE(Settle());
    std::vector<std::string> states;
    for (const std::string& line : log.Lines())
        if (line.compare(0, 10, "thread id=") == 0)
            states.push_back(line);
    ASSERT_EQ(states.size(), 2u);
    unsigned id = 0;
    int state = 0;
    ASSERT_EQ(sscanf(states[0].c_str(), "thread id=%u set new state %d", &id, &state), 2);
    EXPECT_EQ(state, 3);
    EXPECT_EQ(states[1], StateLine(id, 2));
    EXPECT_EQ(stats.runs, 0);
}

TEST_F(ThreadPoolQueue, EachJobOfABacklogIsFramedByItsThreadsStateLines) {
    StartPool();
    ASSERT_TRUE(Pump([&] { return log.CountStartingWith("thread id=") >= 2; }));
    ASSERT_TRUE(Settle());
    // The two threads take a backlog one job after another, without waiting in between.
    PoolFaults::workerStartsFail = true;
    RecordingCallBack callback;
    // What reached the owner thread, in its order: a state line ('2', '3') of a thread, or a
    // begin ('B') or end ('E') of a job.
    struct Seen {
        char what;
        unsigned thread;
        const IThreadWorker* job;
    };
    std::vector<Seen> seen;
    log.onLine = [&](const std::string& line) {
        unsigned id = 0;
        int state = 0;
        if (sscanf(line.c_str(), "thread id=%u set new state %d", &id, &state) == 2)
            seen.push_back(Seen{static_cast<char>('0' + state), id, nullptr});
    };
    callback.onBegin = [&](IThreadWorker* job) { seen.push_back(Seen{'B', 0, job}); };
    callback.onEnd = [&](IThreadWorker* job) { seen.push_back(Seen{'E', 0, job}); };
    std::vector<std::unique_ptr<TestJob>> jobs;
    for (int i = 0; i < 20; ++i) {
        jobs.emplace_back(new TestJob(stats, i));
        pool->AddJob(jobs.back().get(), 0, 0, &callback);
    }
    ASSERT_TRUE(Pump([&] { return callback.Count(CallEvent::End) == 20; }));
    ASSERT_TRUE(Settle());
    log.onLine = nullptr;

    std::map<const IThreadWorker*, unsigned> ranOn;
    {
        CriticalSection::Lock lock(stats.lock);
        for (size_t i = 0; i < stats.order.size(); ++i)
            ranOn[jobs[stats.order[i]].get()] = stats.threads[i];
    }
    // Per thread: 3, begin, end, 2 for every job it ran, in that order.
    std::map<unsigned, std::string> lives;
    for (const Seen& event : seen)
        lives[event.job != nullptr ? ranOn[event.job] : event.thread] += event.what;
    size_t runs = 0;
    for (const auto& life : lives) {
        SCOPED_TRACE(life.first);
        std::string expected;
        for (size_t i = 0; i < life.second.size() / 4; ++i)
            expected += "3BE2";
        EXPECT_EQ(life.second, expected);
        runs += life.second.size() / 4;
    }
    EXPECT_EQ(runs, 20u);
    EXPECT_EQ(lives.size(), 2u);
}

TEST_F(ThreadPoolQueue, RunReturningZeroEndsItsThreadAfterItsEndAndRelease) {
    StartPool();
    RecordingCallBack callback;
    TestJob* job = new TestJob(stats, 7);
    job->result = 0;
    // What had reached the owner thread when each line was written.
    struct Seen {
        std::string line;
        int releases;
        int ends;
    };
    std::vector<Seen> seen;
    log.onLine = [&](const std::string& line) {
        seen.push_back(Seen{line, stats.releases, callback.Count(CallEvent::End)});
    };
    pool->AddJob(job, 0, 1, &callback);
    ASSERT_TRUE(Pump([&] { return stats.runs == 1; }));
    const U32 ranOn = stats.threads[0];
    ASSERT_TRUE(
        Pump([&] { return log.Count("release thread id=" + std::to_string(ranOn) + " \n") == 1; }));
    log.onLine = nullptr;
    int exits = 0;
    for (const Seen& entry : seen)
        if (entry.line == StateLine(ranOn, 4)) {
            ++exits;
            EXPECT_EQ(entry.ends, 1);
            EXPECT_EQ(entry.releases, 1);
        }
    EXPECT_EQ(exits, 1);
}

// A worker that notes who hands it its interfaces, and whose runs wait on a gate of their own
// (by parameter) after noting their start.
class SharedWorker : public IThreadWorker {
public:
    void SetPoolCallBack(IThreadPoolCallBackInterface* pool) override {
        if (throwInSetter)
            throw std::runtime_error("setter");
        CriticalSection::Lock held(lock);
        calls.push_back(Call{'P', ::GetCurrentThreadId(), pool});
    }
    void SetWorkerCallBack(IThreadWorkerCallBack* callback) override {
        CriticalSection::Lock held(lock);
        calls.push_back(Call{'C', ::GetCurrentThreadId(), callback});
    }
    I32 Run(U32, U32 param) override {
        {
            CriticalSection::Lock held(lock);
            starts.push_back(param);
        }
        inside += 1;
        if (rendezvous != nullptr) {
            // Both runs must be inside at once: the second lets the first go.
            if (++arrived == 2)
                rendezvous->Set();
            met += rendezvous->Wait(5000) ? 1 : 0;
        }
        if (param < kGates)
            gates[param].Wait(5000);
        inside -= 1;
        ++runs;
        return 1;
    }
    void Release() override {}
    std::vector<U32> Starts() {
        CriticalSection::Lock held(lock);
        return starts;
    }

    struct Call {
        char what;
        DWORD thread;
        const void* handed;
    };
    static const U32 kGates = 4;
    CriticalSection lock;
    std::vector<Call> calls;
    std::vector<U32> starts;
    ManualEvent gates[kGates];
    ManualEvent* rendezvous = nullptr;
    std::atomic<bool> throwInSetter{false};
    std::atomic<int> arrived{0}, met{0}, inside{0}, runs{0};
};

TEST_F(ThreadPoolQueue, AddJobHandsTheWorkerItsInterfacesBeforeItReturns) {
    // No thread can start: whatever the worker is handed, AddJob handed it.
    PoolFaults::workerStartsFail = true;
    ASSERT_EQ(pool->Initialize(&log), 1);
    RecordingCallBack first, second;
    SharedWorker worker;
    IThreadWorkerCallBack* handed[] = {&first, nullptr, &second};
    for (size_t i = 0; i < 3; ++i) {
        pool->AddJob(&worker, static_cast<U32>(100 + i), 0, handed[i]);
        CriticalSection::Lock held(worker.lock);
        ASSERT_EQ(worker.calls.size(), 2 * (i + 1));
        const SharedWorker::Call& toPool = worker.calls[2 * i];
        const SharedWorker::Call& toCallback = worker.calls[2 * i + 1];
        EXPECT_EQ(toPool.what, 'P');
        EXPECT_EQ(toPool.handed, static_cast<IThreadPoolCallBackInterface*>(pool));
        EXPECT_EQ(toCallback.what, 'C');
        EXPECT_EQ(toCallback.handed, handed[i]);
        EXPECT_EQ(toPool.thread, ::GetCurrentThreadId());
        EXPECT_EQ(toCallback.thread, ::GetCurrentThreadId());
    }
    // The jobs are discarded unrun, and nothing more is handed over.
    pool->Finalize();
    EXPECT_EQ(worker.runs, 0);
    EXPECT_EQ(worker.calls.size(), 6u);
}

TEST_F(ThreadPoolQueue, OneWorkerQueuedTwiceRunsOnTwoThreadsAtOnce) {
    StartPool();
    SharedWorker worker;
    ManualEvent both;
    worker.rendezvous = &both;
    pool->AddJob(&worker, SharedWorker::kGates, 0, nullptr);
    pool->AddJob(&worker, SharedWorker::kGates + 1, 0, nullptr);
    ASSERT_TRUE(Pump([&] { return worker.runs == 2; }, 8000));
    EXPECT_EQ(worker.met, 2) << "the second run waited for the first to end";
    pool->Finalize();
}

TEST_F(ThreadPoolQueue, JobsThatBlockStartInTheOrderOfTheirAddJobCalls) {
    StartPool();
    // Two threads and no more, four blocking jobs; one worker's second job follows another's.
    PoolFaults::workerStartsFail = true;
    SharedWorker shared, other;
    pool->AddJob(&shared, 0, 0, nullptr);
    pool->AddJob(&other, 1, 0, nullptr);
    pool->AddJob(&shared, 2, 0, nullptr);
    pool->AddJob(&other, 3, 0, nullptr);
    auto started = [&] { return shared.Starts().size() + other.Starts().size(); };
    ASSERT_TRUE(Pump([&] { return started() == 2; }));
    // The thread of job 1 comes free first; it takes job 2, the next added.
    other.gates[1].Set();
    ASSERT_TRUE(Pump([&] { return started() == 3; }));
    EXPECT_EQ(shared.Starts(), (std::vector<U32>{0, 2}));
    shared.gates[0].Set();
    ASSERT_TRUE(Pump([&] { return started() == 4; }));
    EXPECT_EQ(other.Starts(), (std::vector<U32>{1, 3}));
    shared.gates[2].Set();
    other.gates[3].Set();
    ASSERT_TRUE(Pump([&] { return shared.runs + other.runs == 4; }));
    pool->Finalize();
}

TEST_F(ThreadPoolQueue, AJobQueuedAgainWithItsCallbackReportsEveryRun) {
    StartPool();
    for (const bool whileItRuns : {false, true}) {
        SCOPED_TRACE(whileItRuns ? "queued again from its begin" : "queued again from its end");
        RecordingCallBack callback;
        ManualEvent gate;
        TestJob job(stats);
        job.notices = 1;
        job.gate = &gate;
        int added = 0;
        auto again = [&](IThreadWorker* worker) {
            if (added++ == 0)
                pool->AddJob(worker, 0, 0, &callback);
            gate.Set();
        };
        (whileItRuns ? callback.onBegin : callback.onEnd) = again;
        if (!whileItRuns)
            gate.Set();
        pool->AddJob(&job, 0, 0, &callback);
        ASSERT_TRUE(Pump([&] { return callback.Count(CallEvent::End) == 2; }));
        ASSERT_TRUE(Settle());
        EXPECT_EQ(callback.Count(CallEvent::Begin), 2);
        EXPECT_EQ(callback.Count(CallEvent::Notice), 2);
        EXPECT_EQ(CThreadPoolCallBack::Instance().SizeForTesting(), 0u);
    }
}

TEST_F(ThreadPoolQueue, UnregisterSilencesTheRunsQueuedBeforeItAndNotThoseAfter) {
    StartPool();
    RecordingCallBack callback;
    SharedWorker worker;
    pool->AddJob(&worker, 0, 0, &callback);
    ASSERT_TRUE(Pump([&] { return callback.Count(CallEvent::Begin) == 1; }));
    pool->UnregisterCallBack(&worker, &callback);
    pool->AddJob(&worker, 1, 0, &callback);
    ASSERT_TRUE(Pump([&] { return callback.Count(CallEvent::Begin) == 2; }));
    // The older run ends first; its end must not take the newer run's place.
    worker.gates[0].Set();
    ASSERT_TRUE(Pump([&] { return worker.runs == 1; }));
    ASSERT_TRUE(FlushPosted());
    EXPECT_EQ(callback.Count(CallEvent::End), 0);
    worker.gates[1].Set();
    ASSERT_TRUE(Pump([&] { return callback.Count(CallEvent::End) == 1; }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(CThreadPoolCallBack::Instance().SizeForTesting(), 0u);
}

std::uintptr_t __cdecl NoThread(void*, unsigned, CThreadPoolApi::ThreadEntry, void*, unsigned,
                                unsigned*) {
    return 0;
}

TEST_F(ThreadPoolQueue, WithdrawingOneJobLeavesTheWorkersOtherRunsHeard) {
    StartPool();
    // The registry serves every pool: a second pool withdraws one job of a worker that this
    // pool runs meanwhile, and this run must still report its end.
    struct Case {
        const char* name;
        std::function<void(CThreadPool*& other, SharedWorker&, RecordingCallBack&)> withdraw;
    } cases[] = {
        {"discarded at Finalize",
         [](CThreadPool*& other, SharedWorker& worker, RecordingCallBack& callback) {
             CThreadPoolApi api = CThreadPoolApi::Real();
             api.startWorker = &NoThread;
             other = new CThreadPool(api);
             other->Initialize(nullptr);
             EXPECT_EQ(other->AddJob(&worker, SharedWorker::kGates, 0, &callback), 1);
             other->Finalize();
         }},
        {"given up in its Run",
         [](CThreadPool*& other, SharedWorker& worker, RecordingCallBack& callback) {
             CThreadPoolApi api = CThreadPoolApi::Real();
             api.firstWorkerStopMs = 50;
             other = new CThreadPool(api);
             other->Initialize(nullptr);
             EXPECT_EQ(other->AddJob(&worker, 0, 0, &callback), 1);
             EXPECT_TRUE(PumpMessagesUntil([&] { return worker.Starts().size() == 2; }, 5000));
             other->Finalize();
         }},
        {"end dropped with its window",
         [](CThreadPool*& other, SharedWorker& worker, RecordingCallBack& callback) {
             other = new CThreadPool();
             other->Initialize(nullptr);
             EXPECT_EQ(other->AddJob(&worker, SharedWorker::kGates, 0, &callback), 1);
             EXPECT_TRUE(WaitWithoutPumping(
                 [&] { return MessagePending(other->WindowForTesting(), WM_THREADPOOL_WORKEREND); },
                 5000));
             other->Finalize();
         }},
        {"AddJob undone",
         [](CThreadPool*& other, SharedWorker& worker, RecordingCallBack& callback) {
             other = new CThreadPool();
             other->Initialize(nullptr);
             worker.throwInSetter = true;
             EXPECT_EQ(other->AddJob(&worker, SharedWorker::kGates, 0, &callback), 0);
             worker.throwInSetter = false;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCallBack callback;
        SharedWorker worker;
        pool->AddJob(&worker, 1, 0, &callback);
        ASSERT_TRUE(Pump([&] { return callback.Count(CallEvent::Begin) == 1; }));
        CThreadPool* other = nullptr;
        c.withdraw(other, worker, callback);
        other->Release();
        worker.gates[1].Set();
        EXPECT_TRUE(Pump([&] { return callback.Count(CallEvent::End) == 1; }));
        worker.gates[0].Set();
        ASSERT_TRUE(Settle());
        ASSERT_TRUE(FlushPosted());
        EXPECT_EQ(CThreadPoolCallBack::Instance().SizeForTesting(), 0u);
    }
}

TEST_F(ThreadPoolQueue, AddJobThatIsRefusedAnswersZeroAndDoesNothing) {
    RecordingCallBack callback;
    CThreadPoolCallBack& registry = CThreadPoolCallBack::Instance();
    struct Case {
        const char* name;
        int phase; // 0 before Initialize, 1 running with a null worker, 2 after Finalize
    } cases[] = {{"before Initialize", 0}, {"null worker", 1}, {"after Finalize", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CThreadPool* other = new CThreadPool();
        RecordingThreadLog otherLog;
        if (c.phase >= 1) {
            other->Initialize(&otherLog);
            ASSERT_TRUE(Pump([&] { return other->ThreadCountForTesting() == 2; }));
        }
        if (c.phase == 2)
            other->Finalize();
        otherLog.Clear();
        TestJob* job = new TestJob(stats, 1);
        IThreadWorker* worker = c.phase == 1 ? nullptr : job;
        EXPECT_EQ(other->AddJob(worker, 0, 1, &callback), 0);
        ASSERT_TRUE(::Settle(other));
        EXPECT_EQ(job->runs, 0);
        EXPECT_EQ(otherLog.Count("add a new job\n"), 0);
        EXPECT_FALSE(registry.IsRegistered(job, &callback));
        EXPECT_EQ(stats.releases, 0) << "an auto-delete job refused stays the caller's";
        delete job;
        stats.releases = 0;
        other->Finalize();
        other->Release();
    }
    EXPECT_TRUE(callback.events.empty());
}

TEST(ThreadPoolQueueRegistration, AddJobRegistersThroughTheVirtualTable) {
    struct Watched : CThreadPool {
        CThreadPoolCallBack::Hold RegisterCallBack(IThreadWorker* worker,
                                                   IThreadWorkerCallBack* callback) override {
            ++calls;
            return CThreadPool::RegisterCallBack(worker, callback);
        }
        int calls = 0;
    };
    Watched* pool = new Watched();
    RecordingThreadLog log;
    JobStats stats;
    RecordingCallBack callback;
    pool->Initialize(&log);
    TestJob job(stats);
    pool->AddJob(&job, 0, 0, &callback);
    pool->AddJob(&job, 0, 0, nullptr);
    EXPECT_EQ(pool->calls, 2);
    EXPECT_EQ(pool->RegisterCallBack(&job, nullptr), 0u);
    EXPECT_EQ(pool->RegisterCallBack(nullptr, &callback), 0u);
    ASSERT_TRUE(PumpMessagesUntil([&] { return job.runs == 2; }, 5000));
    pool->Finalize();
    EXPECT_TRUE(FlushPosted());
    pool->Release();
}

TEST_F(ThreadPoolQueue, SecondInitializeChangesNothing) {
    StartPool();
    RecordingThreadLog second;
    EXPECT_EQ(pool->Initialize(&second), 1);
    TestJob job(stats);
    pool->AddJob(&job, 0, 0, nullptr);
    ASSERT_TRUE(Pump([&] { return job.runs == 1; }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(log.Count("add a new job\n"), 1);
    EXPECT_TRUE(second.Lines().empty());
    EXPECT_EQ(log.CountStartingWith("create new thread id="), 2);
    pool->Finalize();
}

TEST_F(ThreadPoolQueue, NullLogWritesToTheDebuggerOutput) {
    DebugOutputCapture capture;
    ASSERT_EQ(pool->Initialize(nullptr), 1);
    TestJob job(stats);
    pool->AddJob(&job, 0, 0, nullptr);
    ASSERT_TRUE(Pump([&] { return job.runs == 1; }));
    ASSERT_TRUE(Settle());
    pool->Finalize();
    int added = 0, created = 0, begun = 0;
    for (const std::string& line : capture.Lines()) {
        added += line == "add a new job\n" ? 1 : 0;
        created += line.compare(0, 21, "create new thread id=") == 0 ? 1 : 0;
        begun += line == "Begin Finalize\n" ? 1 : 0;
    }
    EXPECT_EQ(added, 1);
    EXPECT_GE(created, 2);
    EXPECT_EQ(begun, 1);
}
TEST_F(ThreadPoolQueue, OperationsOffTheOwnerThreadAreReportedAndStillCarriedOut) {
    DebugOutputCapture capture;
    StartPool();
    RecordingCallBack callback;
    TestJob queuedFromAJob(stats, 2);
    struct Queuer : TThreadWorkerImpl<Queuer> {
        I32 DoWork(U32) override {
            thread = ::GetCurrentThreadId();
            owner->AddJob(next, 0, 0, callback);
            owner->UnregisterCallBack(next, &unrelated);
            done = true;
            return 1;
        }
        IThreadPool* owner = nullptr;
        IThreadWorker* next = nullptr;
        IThreadWorkerCallBack* callback = nullptr;
        RecordingCallBack unrelated;
        std::atomic<U32> thread{0};
        std::atomic<bool> done{false};
    } queuer;
    queuer.owner = pool;
    queuer.next = &queuedFromAJob;
    queuer.callback = &callback;
    pool->AddJob(&queuer, 0, 0, nullptr);
    // The job it queued may end before the queuer has made its second call.
    ASSERT_TRUE(
        Pump([&] { return callback.Count(CallEvent::End, &queuedFromAJob) == 1 && queuer.done; }));
    EXPECT_EQ(callback.Count(CallEvent::Begin, &queuedFromAJob), 1);

    std::vector<std::string> reports;
    for (const std::string& line : capture.Lines())
        if (line.find("Quenfar.dll: ") == 0)
            reports.push_back(line);
    char expected[2][160];
    const char* operations[2] = {"CThreadPool::AddJob", "CThreadPool::UnregisterCallBack"};
    for (int i = 0; i < 2; ++i)
        snprintf(expected[i], sizeof expected[i],
                 "Quenfar.dll: %s called on thread %lu; the pool's owner thread is %lu\n",
                 operations[i], static_cast<unsigned long>(queuer.thread.load()),
                 static_cast<unsigned long>(::GetCurrentThreadId()));
    EXPECT_EQ(reports, (std::vector<std::string>{expected[0], expected[1]}));
    pool->Finalize();
}
} // namespace
