// Pools at work while the process is out of memory: the address space reserved but for a few
// MiB and every heap full. No pool thread faults, every job that was queued runs and ends,
// Finalize and Release return, and once the memory is back the process goes on as before.
// Until the memory is given back the test itself allocates nothing: its jobs, callbacks and
// log only count, into plain words, and its checks come afterwards.
#include "quenfar/TThreadWorkerImpl.h"
#include "threadpool/CThreadPool.h"
#include "threadpool/DroppedForMemory.h"
#include "win32/ManualEvent.h"
#include "win32/MessagePump.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

namespace {
const int kPools = 6;
// More than a pool grows to, so every pool is pushed to its largest size.
const int kJobsPerPool = 70;
const int kLateJobsPerPool = 20;
// Finalize's waits: long enough for a thread that was asked to leave, short for one that never
// was.
const DWORD kFirstStopMs = 2000;
const DWORD kLaterStopMs = 100;
const DWORD kWaitMs = 30000;

std::atomic<long> g_accessViolations{0};

// Where the case is, on the error output without an allocation: a hang shows its step.
void Step(const char* text) {
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)),
                &written, nullptr);
}

// The pool's own word that memory was out where it allocates: it dropped something.
std::atomic<long> g_droppedLines{0};

LONG CALLBACK CountFaultsAndDrops(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD& record = *info->ExceptionRecord;
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION) {
        ++g_accessViolations;
    } else if (record.ExceptionCode == DBG_PRINTEXCEPTION_C && record.NumberParameters >= 2) {
        static const char kDropped[] = "Quenfar.dll: out of memory: ";
        const char* text = reinterpret_cast<const char*>(record.ExceptionInformation[1]);
        if (text != nullptr && std::strncmp(text, kDropped, sizeof kDropped - 1) == 0)
            ++g_droppedLines;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

struct CountingLog : IThreadLog {
    void Output(const char*) override { ++lines; }
    std::atomic<long> lines{0};
};

struct CountingCallBack : IThreadWorkerCallBack {
    I32 OnWorkerBegin(IThreadWorker*, IThreadWorkerCallBack*) override { return ++begins, 1; }
    I32 OnWorkerEnd(IThreadWorker*, IThreadWorkerCallBack*) override { return ++ends, 1; }
    I32 OnWorkerNotify(IThreadWorker*, IThreadWorkerCallBack*, U32, U32) override {
        return ++notices, 1;
    }
    long begins = 0;
    long ends = 0;
    long notices = 0;
};

// Waits for its gate, then sends two notices and a line of its own, as a client's job does.
class NoisyJob : public TThreadWorkerImpl<NoisyJob> {
public:
    I32 DoWork(U32) override {
        if (gate != nullptr)
            (void)gate->Wait(kWaitMs);
        for (U32 i = 0; i < 2; ++i)
            (void)SendNotice(i, 0);
        IThreadPoolCallBackInterface* pool = PoolCallBack();
        static const char kLine[] = "job line\n";
        char* text = static_cast<char*>(std::malloc(sizeof kLine));
        if (text != nullptr) {
            std::memcpy(text, kLine, sizeof kLine);
            if (pool->Log(text) == 0)
                std::free(text);
        }
        ++runs;
        return 1;
    }
    const ManualEvent* gate = nullptr;
    std::atomic<long> runs{0};
};

// Address space and heap blocks held until given back; the blocks are chained through their
// own first word, so holding them needs no memory besides.
class MemoryHog {
public:
    ~MemoryHog() { GiveBack(); }
    // Reserves the address space down to `left` bytes in large and then smaller pieces, and
    // fills the C runtime's and the process heap until neither answers.
    void TakeAllBut(SIZE_T left) {
        for (SIZE_T size = 256u << 20; size >= 64u << 10; size /= 2)
            while (Reserve(size)) {
            }
        taken_ = reservedCount_;
        // Back to `left` free: the newest, smallest pieces go first.
        SIZE_T freed = 0;
        while (freed < left && reservedCount_ > 0) {
            --reservedCount_;
            freed += reservedSizes_[reservedCount_];
            ::VirtualFree(reserved_[reservedCount_], 0, MEM_RELEASE);
        }
        for (int round = 0; round < 2; ++round) {
            for (size_t size = 1u << 20; size >= sizeof(void*); size /= 2) {
                while (Hold(std::malloc(size), false)) {
                }
                while (Hold(::HeapAlloc(::GetProcessHeap(), 0, size), true)) {
                }
            }
        }
    }
    void GiveBack() {
        while (crtBlocks_ != nullptr) {
            void* next = *static_cast<void**>(crtBlocks_);
            std::free(crtBlocks_);
            crtBlocks_ = next;
        }
        while (processBlocks_ != nullptr) {
            void* next = *static_cast<void**>(processBlocks_);
            ::HeapFree(::GetProcessHeap(), 0, processBlocks_);
            processBlocks_ = next;
        }
        while (reservedCount_ > 0)
            ::VirtualFree(reserved_[--reservedCount_], 0, MEM_RELEASE);
    }
    size_t ReservedPiecesTaken() const { return taken_; }

private:
    bool Reserve(SIZE_T size) {
        if (reservedCount_ == kMaxPieces)
            return false;
        void* piece = ::VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
        if (piece == nullptr)
            return false;
        reserved_[reservedCount_] = piece;
        reservedSizes_[reservedCount_] = size;
        ++reservedCount_;
        return true;
    }
    bool Hold(void* block, bool processHeap) {
        if (block == nullptr)
            return false;
        void*& chain = processHeap ? processBlocks_ : crtBlocks_;
        *static_cast<void**>(block) = chain;
        chain = block;
        return true;
    }

    static const size_t kMaxPieces = 1 << 15;
    void* reserved_[kMaxPieces] = {};
    SIZE_T reservedSizes_[kMaxPieces] = {};
    size_t reservedCount_ = 0;
    size_t taken_ = 0;
    void* crtBlocks_ = nullptr;
    void* processBlocks_ = nullptr;
};

MemoryHog g_hog;

struct PoolRun {
    CThreadPool* pool = nullptr;
    CountingCallBack callback;
    NoisyJob jobs[kJobsPerPool];
    NoisyJob lateJobs[kLateJobsPerPool];
    long queued = 0;
    long lateQueued = 0;
    DWORD finalizeMs = 0;
    long givenUp = 0;
};

// Made afresh for each run of the case (--gtest_repeat), before memory is taken.
PoolRun* g_runs = nullptr;
struct AllRuns {
    PoolRun* begin() const { return g_runs; }
    PoolRun* end() const { return g_runs + kPools; }
};
CountingLog g_log;

long Ended() {
    long ended = 0;
    for (const PoolRun& run : AllRuns())
        ended += run.callback.ends;
    return ended;
}

long Queued() {
    long queued = 0;
    for (const PoolRun& run : AllRuns())
        queued += run.queued + run.lateQueued;
    return queued;
}

DWORD WINAPI StartAndEnd(void* argument) {
    static_cast<std::atomic<bool>*>(argument)->store(true);
    return 0;
}

// ctest -R threadpool_oom_tests.
TEST(ThreadPoolOutOfMemory, PoolsKeepWorkingAndStopWhileMemoryIsOut) {
    // This thread's exception state exists before memory runs out.
    (void)std::uncaught_exceptions();
    std::unique_ptr<PoolRun[]> runs(new PoolRun[kPools]);
    g_runs = runs.get();
    g_accessViolations = 0;
    g_droppedLines = 0;
    DroppedForMemory::ReportAgainForTesting();
    PVOID handler = ::AddVectoredExceptionHandler(1, &CountFaultsAndDrops);
    ManualEvent gate;
    int threads = 0;
    CThreadPoolApi api = CThreadPoolApi::Real();
    api.firstWorkerStopMs = kFirstStopMs;
    api.laterWorkerStopMs = kLaterStopMs;
    for (PoolRun& run : AllRuns()) {
        run.pool = new CThreadPool(api);
        run.pool->Initialize(&g_log);
        for (NoisyJob& job : run.jobs) {
            job.gate = &gate;
            run.queued += run.pool->AddJob(&job, 0, 0, &run.callback) != 0 ? 1 : 0;
        }
    }
    // Every pool at its largest size, or as large as the process lets it grow.
    (void)PumpMessagesUntil(
        [&] {
            threads = 0;
            for (PoolRun& run : AllRuns())
                threads += run.pool->ThreadCountForTesting();
            return threads >= kPools * 64;
        },
        20000);

    Step("pools grown\n");
    g_hog.TakeAllBut(4u << 20);
    Step("memory taken\n");
    // The jobs finish, their messages, notices and lines are posted, and more jobs come.
    gate.Set();
    for (PoolRun& run : AllRuns())
        for (NoisyJob& job : run.lateJobs)
            run.lateQueued += run.pool->AddJob(&job, 0, 0, &run.callback) != 0 ? 1 : 0;
    const bool allEnded = PumpMessagesUntil([] { return Ended() == Queued(); }, kWaitMs);
    Step("jobs over\n");
    for (PoolRun& run : AllRuns()) {
        const DWORD began = ::GetTickCount();
        run.pool->Finalize();
        run.finalizeMs = ::GetTickCount() - began;
        run.givenUp = run.pool->ThreadsGivenUpForTesting();
        run.pool->Release();
        run.pool = nullptr;
        Step("pool stopped\n");
    }
    g_hog.GiveBack();
    Step("memory back\n");
    ::RemoveVectoredExceptionHandler(handler);

    std::printf("%d pool threads, %ld jobs queued and %ld ended, %ld places dropped for memory, "
                "%u pieces of address space reserved\n",
                threads, Queued(), Ended(), g_droppedLines.load(),
                static_cast<unsigned>(g_hog.ReservedPiecesTaken()));
    EXPECT_GT(g_droppedLines.load(), 0) << "memory never ran out for the pools";
    EXPECT_EQ(g_accessViolations.load(), 0);
    EXPECT_GE(threads, 200) << "the pools did not grow";
    EXPECT_TRUE(allEnded) << Ended() << " of " << Queued() << " jobs ended";
    for (const PoolRun& run : AllRuns()) {
        EXPECT_EQ(run.queued, kJobsPerPool);
        EXPECT_EQ(run.callback.begins, run.queued + run.lateQueued);
        EXPECT_EQ(run.callback.ends, run.queued + run.lateQueued);
        for (const NoisyJob& job : run.jobs)
            EXPECT_EQ(job.runs.load(), 1);
        EXPECT_EQ(run.givenUp, 0);
        EXPECT_LT(run.finalizeMs, 10000u);
    }

    // The process goes on: a thread starts and ends, the heaps answer, a new pool runs a job.
    std::atomic<bool> ran{false};
    HANDLE thread = ::CreateThread(nullptr, 0, &StartAndEnd, &ran, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(::WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    ::CloseHandle(thread);
    EXPECT_TRUE(ran.load());
    void* block = std::malloc(1 << 20);
    EXPECT_NE(block, nullptr);
    std::free(block);
    void* processBlock = ::HeapAlloc(::GetProcessHeap(), 0, 1 << 20);
    EXPECT_NE(processBlock, nullptr);
    ::HeapFree(::GetProcessHeap(), 0, processBlock);
    CThreadPool* after = new CThreadPool();
    after->Initialize(&g_log);
    CountingCallBack callback;
    NoisyJob job;
    after->AddJob(&job, 0, 0, &callback);
    EXPECT_TRUE(PumpMessagesUntil([&] { return callback.ends == 1; }, 5000));
    after->Finalize();
    after->Release();
    EXPECT_EQ(callback.notices, 2);
}
} // namespace
