// Finalize kills jobs that never end; a job that lives in the heaps must not take a heap lock
// with it, and one stuck inside a heap call is left alive rather than killed there.
#include "ThreadPoolTestKit.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

extern "C" __declspec(dllimport) intptr_t __cdecl _get_heap_handle(void);

namespace {
// Allocates, fills and frees without end, on msvcrt.dll's heap or on the process heap; the
// blocks are written and handed through a volatile slot so the compiler keeps every call.
class HeapLoopJob : public TThreadWorkerImpl<HeapLoopJob> {
public:
    explicit HeapLoopJob(bool processHeap) : processHeap_(processHeap) {}
    I32 DoWork(U32) override {
        threadId = ::GetCurrentThreadId();
        for (U32 i = 0;; ++i) {
            const size_t size = 16 + (i % 64) * 8;
            void* block =
                processHeap_ ? ::HeapAlloc(::GetProcessHeap(), 0, size) : std::malloc(size);
            // Fills the block, as a job uses what it allocates.
            volatile char* bytes = static_cast<volatile char*>(block);
            for (size_t at = 0; block != nullptr && at < size; ++at)
                bytes[at] = static_cast<char>(i + at);
            slot_ = block;
            if (processHeap_)
                ::HeapFree(::GetProcessHeap(), 0, slot_);
            else
                std::free(slot_);
            ++loops;
        }
    }
    std::atomic<U32> loops{0};
    std::atomic<DWORD> threadId{0};

private:
    const bool processHeap_;
    void* volatile slot_ = nullptr;
};

// The module's later stop time, for the first thread too: a job that spends nearly all its
// time inside the heaps' code may need much of it to be caught outside, on a loaded machine.
CThreadPoolApi QuickStopApi() {
    return PoolFaults::ApiStoppingWithin(1000);
}

const int kHeapKillRounds = 6;

struct HeapKillRounds {
    std::atomic<int> rounds{0};
    std::atomic<int> wrongKills{0};
    std::atomic<int> survivors{0};
    ManualEvent finished;
};

void RunHeapKillRounds(HeapKillRounds& result) {
    const CThreadPoolApi api = QuickStopApi();
    for (int round = 0; round < kHeapKillRounds; ++round) {
        CThreadPool* pool = new CThreadPool(api);
        RecordingThreadLog log;
        // A thread left alive goes on running its job: the jobs stay then.
        HeapLoopJob* crtHeap = new HeapLoopJob(false);
        HeapLoopJob* processHeap = new HeapLoopJob(true);
        pool->Initialize(&log);
        pool->AddJob(crtHeap, 0, 0, nullptr);
        pool->AddJob(processHeap, 0, 0, nullptr);
        WaitWithoutPumping([&] { return crtHeap->loops > 1000 && processHeap->loops > 1000; },
                           5000);
        pool->Finalize();
        result.wrongKills += log.Count("kill one\n") == 2 ? 0 : 1;
        bool survived = false;
        for (const HeapLoopJob* job : {crtHeap, processHeap}) {
            UniqueHandle thread(::OpenThread(SYNCHRONIZE, FALSE, job->threadId));
            if (thread && ::WaitForSingleObject(thread.Get(), 0) != WAIT_OBJECT_0)
                survived = true;
        }
        if (survived) {
            ++result.survivors;
        } else {
            delete crtHeap;
            delete processHeap;
        }
        // Both heaps are free: the owner allocates on each.
        void* crtBlock = std::malloc(64);
        void* processBlock = ::HeapAlloc(::GetProcessHeap(), 0, 64);
        std::free(crtBlock);
        ::HeapFree(::GetProcessHeap(), 0, processBlock);
        FlushPosted(2000);
        pool->Release();
        ++result.rounds;
    }
    result.finished.Set();
}

// The rounds run on an owner thread of their own, so a heap lock left held shows as a time-out
// here; the report then allocates nothing and the process ends at once.
void EndIfStuck(const ManualEvent& finished, DWORD limitMs, const char* stuck) {
    if (finished.Wait(limitMs))
        return;
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), stuck, static_cast<DWORD>(std::strlen(stuck)),
                &written, nullptr);
    ::TerminateProcess(::GetCurrentProcess(), 3);
}

TEST(ThreadPoolKillInHeap, KillingJobsThatAllocateLeavesBothHeapsFree) {
    PoolFaults::Reset();
    HeapKillRounds* result = new HeapKillRounds();
    std::thread owner(&RunHeapKillRounds, std::ref(*result));
    static const char kStuck[] = "KillingJobsThatAllocate...: the owner thread is stuck, a killed "
                                 "thread left a heap locked\n";
    EndIfStuck(result->finished, 60000, kStuck);
    owner.join();
    EXPECT_EQ(result->rounds, kHeapKillRounds);
    EXPECT_EQ(result->wrongKills, 0);
    EXPECT_EQ(result->survivors, 0) << "a job that allocates gives the heap back between calls";
    delete result;
}
// Takes the process heap's lock when told and keeps it, as a job stuck inside a heap call
// would; once given it back, it calls the pool's Notify.
class HeapHoldingJob : public TThreadWorkerImpl<HeapHoldingJob> {
public:
    I32 DoWork(U32) override {
        threadId = ::GetCurrentThreadId();
        running.Set();
        take.Wait(10000);
        ::HeapLock(::GetProcessHeap());
        holding.Set();
        giveBack.Wait(10000);
        ::HeapUnlock(::GetProcessHeap());
        gaveBack.Set();
        callPool.Wait(10000);
        SendNotice(1, 0);
        notifyReturned.Set();
        return 1;
    }
    std::atomic<DWORD> threadId{0};
    ManualEvent running, take, holding, giveBack, gaveBack, callPool, notifyReturned;
};

TEST(ThreadPoolKillInHeap, AThreadThatKeepsAHeapIsLeftAliveAndParksWhenItComesBack) {
    PoolFaults::Reset();
    CThreadPool* pool = new CThreadPool(QuickStopApi());
    RecordingThreadLog log;
    RecordingCallBack callback;
    // Its thread lives on in it: the job stays.
    HeapHoldingJob* job = new HeapHoldingJob();
    // The heap is taken just before the kill, after the other threads have gone.
    log.onLine = [&](const std::string& line) {
        if (line == "kill one\n") {
            job->take.Set();
            job->holding.Wait(5000);
        }
    };
    pool->Initialize(&log);
    pool->AddJob(job, 0, 0, &callback);
    ASSERT_TRUE(job->running.Wait(5000));
    const DWORD start = ::GetTickCount();
    pool->Finalize();
    const DWORD took = ::GetTickCount() - start;
    // Nothing that allocates on the process heap until it is free again.
    job->giveBack.Set();
    log.onLine = nullptr;
    // 1000 ms for the thread, at most as much again for the kill, and the other thread's end.
    EXPECT_LT(took, 4000u);
    EXPECT_EQ(log.Count("kill one\n"), 1);
    ASSERT_TRUE(job->gaveBack.Wait(5000));
    UniqueHandle thread(::OpenThread(SYNCHRONIZE, FALSE, job->threadId));
    ASSERT_TRUE(thread);
    EXPECT_EQ(::WaitForSingleObject(thread.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "never killed inside the heap";
    // The pool it calls stays after Release; the call parks the thread before it touches it.
    pool->Release();
    job->callPool.Set();
    EXPECT_FALSE(job->notifyReturned.Wait(300));
    EXPECT_EQ(::WaitForSingleObject(thread.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(callback.Count(CallEvent::End), 0);
}
} // namespace
