// Finalize and the threads it stops waiting for: whatever such a thread is doing in its job,
// nothing is cut, nothing hangs, and the process goes on afterwards. Each case leaves the
// process as it found it: it starts threads, allocates on every heap and exits cleanly.
#include "ThreadPoolTestKit.h"
#include "support/WaitUntil.h"
#include "threadpool/CThreadPoolCallBack.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
// ctest -R ThreadPoolGiveUp.
class ThreadPoolGiveUp : public ThreadPoolTest {
protected:
    void TearDown() override {
        ThreadPoolTest::TearDown();
        ExpectProcessStillWorks();
    }
    // A thread starts and ends, and each heap answers an allocation from another thread.
    static void ExpectProcessStillWorks();
};

const DWORD kStopMs = 100;
// Finalize's bound as the guide gives it, for a pool of two threads, one of them stuck: the
// manager's 3000 ms, then each thread's limit; with room for a loaded machine.
const DWORD kFinalizeBoundMs = 3000 + 2 * kStopMs + 1000;

// Works until told to stop, one turn after another; counts its turns.
class BusyJob : public TThreadWorkerImpl<BusyJob> {
public:
    explicit BusyJob(std::function<void()> turn) : turn_(std::move(turn)) {}
    I32 DoWork(U32) override {
        started = true;
        while (!stop) {
            turn_();
            ++turns;
        }
        returned = true;
        return 1;
    }
    std::atomic<bool> started{false};
    std::atomic<bool> stop{false};
    std::atomic<long> turns{0};
    std::atomic<bool> returned{false};

private:
    std::function<void()> turn_;
};

// Stops the job as the case ends, however it ends, and waits for its Run to return: the case's
// objects, which the job uses, go after.
class StoppedAtEnd {
public:
    explicit StoppedAtEnd(BusyJob& job) : job_(job) {}
    ~StoppedAtEnd() {
        job_.stop = true;
        WaitUntil([&] { return !job_.started || job_.returned; }, 30000);
    }
    StoppedAtEnd(const StoppedAtEnd&) = delete;
    StoppedAtEnd& operator=(const StoppedAtEnd&) = delete;

private:
    BusyJob& job_;
};

struct Call {
    std::function<void()> what;
    ManualEvent done;
};

DWORD WINAPI RunCall(void* argument) {
    Call* call = static_cast<Call*>(argument);
    call->what();
    call->done.Set();
    return 0;
}

// Runs what on a thread of its own; false when it did not come back in time.
bool ComesBackOnAnotherThread(const std::function<void()>& what, DWORD timeoutMs = 10000) {
    // Left to the thread, should it never come back.
    Call* call = new Call{what, {}};
    HANDLE thread = ::CreateThread(nullptr, 0, &RunCall, call, 0, nullptr);
    if (thread == nullptr) {
        delete call;
        return false;
    }
    UniqueHandle handle(thread);
    if (!call->done.Wait(timeoutMs))
        return false;
    ::WaitForSingleObject(handle.Get(), timeoutMs);
    delete call;
    return true;
}

void ThreadPoolGiveUp::ExpectProcessStillWorks() {
    EXPECT_TRUE(ComesBackOnAnotherThread([] {})) << "no thread starts";
    EXPECT_TRUE(ComesBackOnAnotherThread([] {
        ::HeapFree(::GetProcessHeap(), 0, ::HeapAlloc(::GetProcessHeap(), 0, 100000));
        std::free(std::malloc(100000));
        delete[] new char[64];
        HANDLE heap = ::HeapCreate(0, 0, 0);
        ::HeapFree(heap, 0, ::HeapAlloc(heap, 0, 64));
        ::HeapDestroy(heap);
    })) << "a heap is held";
}

// The job's allocations on one heap: small and large blocks, so the heap grows, commits and
// gives pages back all the time.
struct HeapCase {
    const char* name;
    std::function<void*(size_t)> allocate;
    std::function<void(void*)> free;
};

void Churn(const HeapCase& heap) {
    void* blocks[16];
    for (size_t i = 0; i < 16; ++i)
        blocks[i] = heap.allocate(i % 4 == 0 ? 300000 : 24 + i * 40);
    for (void* block : blocks)
        heap.free(block);
}

TEST_F(ThreadPoolGiveUp, AJobGrowingAHeapIsLeftRunningAndEveryHeapStaysFree) {
    HANDLE clientHeap = ::HeapCreate(0, 0, 0);
    ASSERT_NE(clientHeap, nullptr);
    const HeapCase heaps[] = {
        {"a heap of the client's", [&](size_t n) { return ::HeapAlloc(clientHeap, 0, n); },
         [&](void* p) { ::HeapFree(clientHeap, 0, p); }},
        {"the process heap", [](size_t n) { return ::HeapAlloc(::GetProcessHeap(), 0, n); },
         [](void* p) { ::HeapFree(::GetProcessHeap(), 0, p); }},
        {"the runtime's heap", [](size_t n) { return std::malloc(n); },
         [](void* p) { std::free(p); }},
    };
    for (const HeapCase& heap : heaps) {
        SCOPED_TRACE(heap.name);
        StartPoolStoppingWithin(kStopMs);
        BusyJob job([&] { Churn(heap); });
        const StoppedAtEnd stopped(job);
        pool->AddJob(&job, 0, 0, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return job.turns > 2; }, 30000));
        const DWORD start = ::GetTickCount();
        pool->Finalize();
        EXPECT_LT(::GetTickCount() - start, kFinalizeBoundMs);
        EXPECT_EQ(log.Count("kill one\n"), 1);
        // The heap answers others while the job goes on using it.
        const long turns = job.turns;
        EXPECT_TRUE(ComesBackOnAnotherThread([&] { heap.free(heap.allocate(100000)); }, 5000));
        EXPECT_TRUE(WaitUntil([&] { return job.turns > turns + 2; }, 30000))
            << "the job was stopped";
        job.stop = true;
        EXPECT_TRUE(WaitUntil([&] { return pool->ThreadsGivenUpForTesting() == 0; }, 10000));
        EXPECT_TRUE(job.returned);
        MakePool(PoolFaults::Api());
        log.Clear();
    }
    EXPECT_TRUE(::HeapDestroy(clientHeap));
}

TEST_F(ThreadPoolGiveUp, AJobLoadingALibraryWithASlowDllMainLeavesTheLoaderFree) {
    StartPoolStoppingWithin(kStopMs);
    BusyJob job([] {
        HMODULE library = ::LoadLibraryA("slowload.dll");
        if (library != nullptr)
            ::FreeLibrary(library);
    });
    const StoppedAtEnd stopped(job);
    HMODULE probe = ::LoadLibraryA("slowload.dll");
    ASSERT_NE(probe, nullptr) << "slowload.dll beside the test";
    ::FreeLibrary(probe);
    pool->AddJob(&job, 0, 0, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return job.turns > 3; }, 10000));
    const DWORD start = ::GetTickCount();
    pool->Finalize();
    // The manager's end waits for the loader's lock, which the job takes again and again: it
    // may use its whole 3000 ms.
    EXPECT_LT(::GetTickCount() - start, kFinalizeBoundMs);
    EXPECT_EQ(log.Count("kill one\n"), 1);
    const long turns = job.turns;
    EXPECT_TRUE(WaitUntil([&] { return job.turns > turns + 3; }, 10000)) << "the job was stopped";
    // Once the job has returned, no lock is left held: threads start, libraries load.
    job.stop = true;
    EXPECT_TRUE(WaitUntil([&] { return pool->ThreadsGivenUpForTesting() == 0; }, 10000));
    EXPECT_TRUE(job.returned);
    EXPECT_TRUE(ComesBackOnAnotherThread([] {
        if (HMODULE library = ::LoadLibraryA("slowload.dll"))
            ::FreeLibrary(library);
    }));
}

TEST_F(ThreadPoolGiveUp, SixteenPoolsFinalizedAtOnceEachReturnWithinItsBound) {
    const int kPools = 16;
    struct Owner {
        std::atomic<DWORD> took{0};
        std::atomic<int> kills{-1};
        std::atomic<bool> returned{false};
    };
    std::vector<Owner> owners(kPools);
    std::atomic<bool> stop{false};
    std::atomic<int> ready{0};
    ManualEvent go;
    auto own = [&](Owner& owner) {
        CThreadPool* mine = new CThreadPool(PoolFaults::ApiStoppingWithin(kStopMs));
        RecordingThreadLog ownLog;
        BusyJob job([] { std::free(std::malloc(64)); });
        mine->Initialize(&ownLog);
        mine->AddJob(&job, 0, 0, nullptr);
        WaitUntil([&] { return job.turns > 0; }, 10000);
        ++ready;
        go.Wait(30000);
        const DWORD start = ::GetTickCount();
        mine->Finalize();
        owner.took = ::GetTickCount() - start;
        owner.kills = ownLog.Count("kill one\n");
        WaitUntil([&] { return stop.load(); }, 30000);
        job.stop = true;
        // Nothing was cut: the job comes back by itself.
        owner.returned = WaitUntil([&] { return job.returned.load(); }, 10000);
        WaitUntil([&] { return mine->ThreadsGivenUpForTesting() == 0; }, 10000);
        FlushPosted(2000);
        mine->Release();
    };
    std::vector<std::thread> threads;
    for (Owner& owner : owners)
        threads.emplace_back(own, std::ref(owner));
    EXPECT_TRUE(WaitUntil([&] { return ready == kPools; }, 30000));
    go.Set();
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (const Owner& owner : owners)
                if (owner.kills < 0)
                    return false;
            return true;
        },
        30000));
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kPools; ++i) {
        SCOPED_TRACE("pool " + std::to_string(i));
        EXPECT_LT(owners[i].took.load(), kFinalizeBoundMs);
        EXPECT_EQ(owners[i].kills.load(), 1);
        EXPECT_TRUE(owners[i].returned.load());
    }
}

// Finalizes its own pool from its Run, then stays until told to go.
class FinalizingJob : public TThreadWorkerImpl<FinalizingJob> {
public:
    explicit FinalizingJob(CThreadPool* pool) : pool_(pool) {}
    I32 DoWork(U32) override {
        pool_->Finalize();
        finalized.Set();
        leave.Wait(30000);
        return 1;
    }
    ManualEvent finalized;
    ManualEvent leave;

private:
    CThreadPool* const pool_;
};

TEST_F(ThreadPoolGiveUp, FinalizeFromAJobsOwnRunReturnsAndItsThreadLeavesWhenTheJobDoes) {
    StartPool();
    RecordingCallBack callback;
    FinalizingJob job(pool);
    DebugOutputCapture capture;
    pool->AddJob(&job, 0, 0, &callback);
    // Finalize waits at most its bound for the other thread, and not for its own.
    ASSERT_TRUE(job.finalized.Wait(10000)) << "Finalize from the job's Run never returned";
    EXPECT_EQ(log.Count("kill one\n"), 1);
    EXPECT_EQ(log.Count("one over\n"), 1);
    EXPECT_EQ(LinesContaining(capture, "Finalize was called from its own job"), 1);
    EXPECT_EQ(pool->ThreadsGivenUpForTesting(), 1);
    job.leave.Set();
    EXPECT_TRUE(WaitUntil([&] { return pool->ThreadsGivenUpForTesting() == 0; }, 10000));
    ASSERT_TRUE(FlushPosted());
    // Given up, the job's registration went: its begin, still queued, reaches nobody.
    EXPECT_EQ(callback.Count(CallEvent::End), 0);
    EXPECT_EQ(CThreadPoolCallBack::Instance().SizeForTesting(), 0u);
}

// Counts what happens to it; the test owns the objects.
class CountedJob : public IThreadWorker {
public:
    void SetPoolCallBack(IThreadPoolCallBackInterface*) override {}
    void SetWorkerCallBack(IThreadWorkerCallBack*) override {}
    I32 Run(U32, U32) override {
        thread = ::GetCurrentThreadId();
        started = true;
        if (gate != nullptr)
            gate->Wait(30000);
        else
            ::Sleep(1); // a job's work
        returned = true;
        return 1;
    }
    void Release() override { ++released; }

    const ManualEvent* gate = nullptr;
    std::atomic<DWORD> thread{0};
    std::atomic<bool> started{false};
    std::atomic<bool> returned{false};
    std::atomic<int> begun{0};
    std::atomic<int> ended{0};
    std::atomic<int> released{0};
};

RecordingCallBack CountingCallBack() {
    RecordingCallBack callback;
    callback.onBegin = [](IThreadWorker* job) { ++static_cast<CountedJob*>(job)->begun; };
    callback.onEnd = [](IThreadWorker* job) { ++static_cast<CountedJob*>(job)->ended; };
    return callback;
}

TEST_F(ThreadPoolGiveUp, JobsThatReturnWhileFinalizeWaitsGetTheirEndAndRelease) {
    // Limits long enough that every thread ends by itself.
    StartPoolStoppingWithin(60000);
    RecordingCallBack callback = CountingCallBack();
    ManualEvent gate;
    const int kJobs = 6;
    CountedJob jobs[kJobs];
    for (CountedJob& job : jobs) {
        job.gate = &gate;
        pool->AddJob(&job, 0, 1, &callback);
    }
    ASSERT_TRUE(WaitUntil([&] { return pool->ThreadCountForTesting() >= kJobs; }, 10000));
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const CountedJob& job : jobs)
                if (!job.started)
                    return false;
            return true;
        },
        10000));
    // The runs return once Finalize has begun.
    log.onLine = [&](const std::string& line) {
        if (line == "Begin Finalize\n")
            gate.Set();
    };
    pool->Finalize();
    log.onLine = nullptr;
    ASSERT_TRUE(FlushPosted());
    EXPECT_EQ(log.Count("kill one\n"), 0);
    for (const CountedJob& job : jobs) {
        EXPECT_EQ(job.begun, 1);
        EXPECT_EQ(job.ended, 1);
        EXPECT_EQ(job.released, 1);
    }
}

TEST_F(ThreadPoolGiveUp, ABurstCutByFinalizeLosesNoJobThatRan) {
    // Twelve threads at work, a burst of short jobs, and Finalize with short limits in the
    // middle of it: each job ran to its end with its begin, end and release; or was given up
    // in its Run, with no end and no release; or never ran and was released.
    StartPoolStoppingWithin(50);
    RecordingCallBack callback = CountingCallBack();
    ManualEvent gate;
    CountedJob holders[12];
    for (CountedJob& holder : holders) {
        holder.gate = &gate;
        pool->AddJob(&holder, 0, 1, &callback);
    }
    ASSERT_TRUE(WaitUntil([&] { return pool->ThreadCountForTesting() >= 12; }, 10000));
    gate.Set();
    const int kJobs = 20000;
    std::unique_ptr<CountedJob[]> jobs(new CountedJob[kJobs]);
    for (int i = 0; i < kJobs; ++i)
        pool->AddJob(&jobs[i], static_cast<U32>(i), 1, &callback);
    WaitUntil([&] { return jobs[kJobs / 10].returned.load(); }, 10000);
    DebugOutputCapture capture;
    pool->Finalize();
    const int givenUp = log.Count("kill one\n");
    // The threads given up, by the debugger line each got.
    std::vector<DWORD> leftRunning;
    for (const std::string& line : capture.Lines()) {
        unsigned long id = 0;
        if (std::sscanf(line.c_str(), "Quenfar.dll: pool thread %lu is left running", &id) == 1)
            leftRunning.push_back(id);
    }
    EXPECT_EQ(static_cast<int>(leftRunning.size()), givenUp);
    ASSERT_TRUE(WaitUntil([&] { return pool->ThreadsGivenUpForTesting() == 0; }, 10000));
    ASSERT_TRUE(FlushPosted());
    // Releases that went to the spill list arrive on the window's timer.
    auto unsettled = [&] {
        int count = 0;
        for (int i = 0; i < kJobs; ++i)
            count += jobs[i].returned && jobs[i].released == 0 ? 1 : 0;
        return count;
    };
    Pump([&] { return unsettled() <= givenUp; }, 5000);
    int ran = 0, lost = 0, cut = 0, twice = 0;
    for (int i = 0; i < kJobs; ++i) {
        const CountedJob& job = jobs[i];
        ran += job.returned ? 1 : 0;
        twice += job.released > 1 || job.begun > 1 || job.ended > 1 ? 1 : 0;
        const bool onAThreadGivenUp = std::find(leftRunning.begin(), leftRunning.end(),
                                                job.thread.load()) != leftRunning.end();
        if (job.started && !job.returned)
            ++lost; // cut inside its Run
        else if (job.returned && job.released == 0 && onAThreadGivenUp)
            ++cut; // given up inside its Run
        else if (job.returned && (job.begun != 1 || job.ended != 1 || job.released != 1))
            ++lost;
        else if (!job.started && (job.released != 1 || job.begun != 0))
            ++lost;
    }
    EXPECT_EQ(lost, 0) << "ran " << ran << " of " << kJobs;
    EXPECT_EQ(twice, 0);
    EXPECT_LE(cut, givenUp) << "a job that ran to its end lost its end and release";
    EXPECT_EQ(CThreadPoolCallBack::Instance().SizeForTesting(), 0u);
}
} // namespace
