// Pools on several owner threads at once share the callback registry and the window class.
#include "ThreadPoolTestKit.h"
#include "threadpool/CThreadPoolCallBack.h"

#include <memory>
#include <thread>

namespace {
const int kOwners = 4;
const int kJobsPerOwner = 2000;
const int kRuns = 3;

class DiscardingLog : public IThreadLog {
public:
    void Output(const char*) override {}
};

// What one owner thread saw of its own pool.
struct OwnerResult {
    bool hadWindow = false;
    bool allEnded = false;
    int missing = 0; // jobs without exactly one begin followed by one end
    int runs = 0;
};

void RunOwner(HANDLE start, IThreadLog* log, OwnerResult& result) {
    ::WaitForSingleObject(start, 5000);
    CThreadPool* pool = new CThreadPool();
    pool->Initialize(log);
    result.hadWindow = pool->WindowForTesting() != nullptr;
    JobStats stats;
    RecordingCallBack callback;
    std::vector<std::unique_ptr<TestJob>> jobs;
    for (int i = 0; i < kJobsPerOwner; ++i) {
        jobs.emplace_back(new TestJob(stats, i));
        pool->AddJob(jobs.back().get(), 0, 0, &callback);
    }
    result.allEnded =
        PumpMessagesUntil([&] { return callback.Count(CallEvent::End) == kJobsPerOwner; }, 20000);
    pool->Finalize();
    pool->Release();
    result.runs = stats.runs;
    std::vector<std::vector<CallEvent::Kind>> seen(kJobsPerOwner);
    std::map<IThreadWorker*, int> index;
    for (int i = 0; i < kJobsPerOwner; ++i)
        index[jobs[i].get()] = i;
    for (const CallEvent& event : callback.events)
        seen[index[event.worker]].push_back(event.kind);
    const std::vector<CallEvent::Kind> life = {CallEvent::Begin, CallEvent::End};
    for (const auto& kinds : seen)
        result.missing += kinds == life ? 0 : 1;
}

TEST(ThreadPoolOwners, FourPoolsOnFourOwnerThreadsEachHearEveryBeginAndEnd) {
    DiscardingLog log;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(run);
        ManualEvent start;
        OwnerResult results[kOwners];
        std::vector<std::thread> owners;
        for (int i = 0; i < kOwners; ++i)
            owners.emplace_back(&RunOwner, start.Get(), &log, std::ref(results[i]));
        // All at once, so the windows are made and the registry changed side by side.
        start.Set();
        for (std::thread& owner : owners)
            owner.join();
        for (int i = 0; i < kOwners; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(results[i].hadWindow);
            EXPECT_TRUE(results[i].allEnded);
            EXPECT_EQ(results[i].runs, kJobsPerOwner);
            EXPECT_EQ(results[i].missing, 0);
        }
        EXPECT_EQ(CThreadPoolCallBack::Instance().SizeForTesting(), 0u);
    }
}
} // namespace
