// A job that floods its callback with notices: the pool's shutdown takes what is still queued
// in one pass, hands the notices on to a callback still registered, and is back within a
// bound that grows with what is pending, well below a look at the queue for each message.
#include "support/ModuleFixture.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <vector>

namespace {
// Posts notices 0, 1, 2, ... as fast as it can, up to limit (none: until told to stop).
class FloodingJob : public quenfar::TThreadWorkerImpl<FloodingJob> {
public:
    explicit FloodingJob(U32 limit) : limit_(limit) {}
    I32 DoWork(U32) override {
        for (U32 value = 0; limit_ == 0 ? !stop.load() : value < limit_;) {
            if (SendNotice(value, 0) != 0) {
                ++value;
                sent.store(value, std::memory_order_relaxed);
            }
        }
        finished = true;
        return 1;
    }
    std::atomic<U32> sent{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};

private:
    const U32 limit_;
};

class NoticeCallBack : public IThreadWorkerCallBack {
public:
    I32 OnWorkerBegin(IThreadWorker*, IThreadWorkerCallBack*) override { return 1; }
    I32 OnWorkerEnd(IThreadWorker*, IThreadWorkerCallBack*) override {
        ++ends;
        return 1;
    }
    I32 OnWorkerNotify(IThreadWorker*, IThreadWorkerCallBack*, U32 value, U32) override {
        if (value != notices)
            ++outOfOrder;
        ++notices;
        return 1;
    }
    U32 notices = 0;
    U32 outOfOrder = 0;
    U32 ends = 0;
};

bool PoolMessageQueued() {
    MSG msg;
    return ::PeekMessageA(&msg, nullptr, WM_THREADPOOL_NOTIFY, WM_THREADPOOL_WORKEREND,
                          PM_NOREMOVE) != FALSE;
}

double NowMs() {
    LARGE_INTEGER now, frequency;
    ::QueryPerformanceCounter(&now);
    ::QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// What it costs now to look at the head of the owner's queue: one round trip to the window
// system, the least that fetching one queued message costs. Timed in the test, so the bound
// follows the machine's load.
double QueueLookMs() {
    const int kLooks = 1000;
    const double start = NowMs();
    for (int i = 0; i < kLooks; ++i)
        PoolMessageQueued();
    return (NowMs() - start) / kLooks;
}

// Release's time for what is pending: one pass over the messages, a fraction of a look at the
// queue each, where fetching each from the queue costs at least one look.
double ReleaseBoundMs(U32 pending, double lookMs) {
    return 100.0 + pending * lookMs / 4;
}

TEST(ModuleThreadPoolShutdown, ReleaseAfterANoticeFloodTakesThePendingMessagesInOnePass) {
    struct Case {
        const char* name;
        U32 limit;       // notices the job sends before it ends; 0: until told to stop
        bool registered; // the callback still registered at Release: the notices reach it
    } cases[] = {{"a job given up while it floods", 0, false},
                 {"a job that floods and ends", 60000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuenfarModule module;
        ASSERT_TRUE(module.Loaded());
        auto* pool = module.CreateAs<IThreadPool>(quenfar::kThreadPoolClass);
        ASSERT_NE(pool, nullptr);
        pool->SetContext(nullptr);
        ASSERT_EQ(pool->Initialize(nullptr), 1);
        FloodingJob job(c.limit);
        NoticeCallBack callback;
        pool->AddJob(&job, 0, 0, &callback);
        // The owner does not pump meanwhile: everything stays queued for the shutdown.
        if (c.limit != 0)
            ASSERT_TRUE(WaitUntil([&] { return job.finished.load(); }, 60000));
        else
            ASSERT_TRUE(WaitUntil([&] { return job.sent.load() >= 20000; }, 60000));
        pool->Finalize();
        // Given up, the job is still in its Run: it stops when told, and what it sent is
        // pending, its registration gone.
        job.stop = true;
        ASSERT_TRUE(WaitUntil([&] { return job.finished.load(); }, 10000));
        const double lookMs = QueueLookMs();
        const U32 pending = job.sent.load();
        ASSERT_GE(pending, 20000u);
        const double start = NowMs();
        pool->Release();
        const double took = NowMs() - start;
        // The machine's load may change while Release runs: the look is timed on both sides of
        // it, and the slower one sets the bound.
        const double lookAfterMs = QueueLookMs();
        const double slowerLookMs = lookAfterMs > lookMs ? lookAfterMs : lookMs;
        EXPECT_LE(took, ReleaseBoundMs(pending, slowerLookMs))
            << pending << " notices pending, " << slowerLookMs * 1000 << " us a look at the queue";
        if (c.registered) {
            EXPECT_EQ(callback.notices, pending) << "every pending notice is handed on";
            EXPECT_EQ(callback.outOfOrder, 0u);
        } else {
            EXPECT_EQ(callback.notices, 0u) << "the given-up job's registration was withdrawn";
        }
        EXPECT_EQ(callback.ends, 0u) << "an end pending at Release reaches nobody";
        // What stayed in the owner's queue went with the window: the loop gets none of it.
        EXPECT_FALSE(PoolMessageQueued());
        const U32 heard = callback.notices;
        PumpMessagesFor(100);
        EXPECT_EQ(callback.notices, heard);
    }
}
} // namespace
