// A job on the thread pool. The job runs on a pool thread; its begin, notices and end come back
// on the owner thread, the thread that called Initialize, through that thread's message loop.
#include "PumpMessages.h"
#include "QuenfarModule.h"

#include <quenfar/ProcessHeapLogText.h>

#include <cstdio>

using namespace quenfar;

// Sums 1..count and reports its progress every `step` numbers.
class SumJob : public TThreadWorkerImpl<SumJob> {
public:
    SumJob(U32 count, bool& released) : count_(count), released_(released) {}
    ~SumJob() override { released_ = true; }

    I32 DoWork(U32 step) override {
        U32 sum = 0;
        for (U32 i = 1; i <= count_; ++i) {
            sum += i;
            if (i % step == 0)
                SendNotice(i, sum); // reaches OnWorkerNotify on the owner thread
        }
        LogOnProcessHeap(PoolCallBack(), "summed\n"); // freed by the pool on the process heap
        return 1; // non-zero: the thread stays in the pool for the next job
    }

private:
    U32 count_;
    bool& released_;
};

// Every call arrives on the owner thread, so no lock is needed here.
class Progress : public IThreadWorkerCallBack {
public:
    I32 OnWorkerBegin(IThreadWorker*, IThreadWorkerCallBack*) override { return 1; }
    I32 OnWorkerNotify(IThreadWorker*, IThreadWorkerCallBack*, U32 done, U32 sum) override {
        printf("summed %u numbers: %u\n", done, sum);
        lastSum = sum;
        return 1;
    }
    I32 OnWorkerEnd(IThreadWorker*, IThreadWorkerCallBack*) override {
        ended = true; // the pool has forgotten this callback for the job now
        return 1;
    }

    U32 lastSum = 0;
    bool ended = false;
};

int main() {
    QuenfarModule module;
    IThreadPool* pool = module.Create<IThreadPool>(kThreadPoolClass);
    if (pool == nullptr)
        return 1;
    pool->Initialize(nullptr); // null: the pool's own lines go to the debugger output

    Progress progress;
    bool released = false;
    // Auto-delete: the pool releases the job on this thread once it has run.
    pool->AddJob(new SumJob(1000, released), 250, 1, &progress);
    bool ended = PumpMessagesUntil([&] { return progress.ended; }, 10000);

    pool->Finalize(); // stops the threads; always before Release
    pool->Release();  // an auto-delete job not yet released goes here at the latest
    return ended && released && progress.lastSum == 500500 ? 0 : 1;
}
