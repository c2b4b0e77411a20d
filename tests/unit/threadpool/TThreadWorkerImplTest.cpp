// The client's helper base alone: what a job is handed comes back in its runs, and a job
// queued again while it runs sends its later notices with what it was handed last.
#include "quenfar/TThreadWorkerImpl.h"
#include "win32/ManualEvent.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {
struct Notice {
    IThreadWorker* worker;
    IThreadWorkerCallBack* callback;
    U32 value1;
    U32 value2;
};

// Stands in for the pool: keeps the notices it is asked to post.
class NoticeRecorder : public IThreadPoolCallBackInterface {
public:
    I32 Notify(IThreadWorker* worker, IThreadWorkerCallBack* callback, U32 value1,
               U32 value2) override {
        notices.push_back({worker, callback, value1, value2});
        return 1;
    }
    I32 Log(char*) override { return 0; }

    std::vector<Notice> notices;
};

// Only its address is used.
class SilentCallBack : public IThreadWorkerCallBack {
public:
    I32 OnWorkerBegin(IThreadWorker*, IThreadWorkerCallBack*) override { return 1; }
    I32 OnWorkerEnd(IThreadWorker*, IThreadWorkerCallBack*) override { return 1; }
    I32 OnWorkerNotify(IThreadWorker*, IThreadWorkerCallBack*, U32, U32) override { return 1; }
};

// Each run sends one notice (param, thread ID); the run with parameter 1 first waits at the
// gate, once it has said it started.
class ProbeJob : public TThreadWorkerImpl<ProbeJob> {
public:
    I32 DoWork(U32 param) override {
        if (param == 1) {
            started.Set();
            gate.Wait(10000);
        }
        seenPool = PoolCallBack();
        seenCallback = WorkerCallBack();
        SendNotice(param, RunningThreadId());
        return 1;
    }

    ManualEvent started, gate;
    IThreadPoolCallBackInterface* seenPool = nullptr;
    IThreadWorkerCallBack* seenCallback = nullptr;
};

void ExpectNotice(const Notice& notice, IThreadWorker* worker, IThreadWorkerCallBack* callback,
                  U32 value1, U32 value2) {
    EXPECT_EQ(notice.worker, worker);
    EXPECT_EQ(notice.callback, callback);
    EXPECT_EQ(notice.value1, value1);
    EXPECT_EQ(notice.value2, value2);
}

TEST(TThreadWorkerImplTest, WhatAJobIsHandedComesBackInItsRun) {
    ProbeJob job;
    job.gate.Set();
    NoticeRecorder pool;
    SilentCallBack callback;
    // Not handed a pool yet: nothing to post to.
    EXPECT_EQ(job.Run(5, 2), 1);
    EXPECT_EQ(job.seenPool, nullptr);
    EXPECT_EQ(job.seenCallback, nullptr);

    job.SetPoolCallBack(&pool);
    job.SetWorkerCallBack(&callback);
    EXPECT_EQ(job.Run(0xFEEDBEEF, 3), 1);
    EXPECT_EQ(job.seenPool, &pool);
    EXPECT_EQ(job.seenCallback, &callback);
    ASSERT_EQ(pool.notices.size(), 1u);
    ExpectNotice(pool.notices[0], &job, &callback, 3, 0xFEEDBEEF);
}

TEST(TThreadWorkerImplTest, ARunningJobQueuedAgainSendsWithWhatItWasHandedLast) {
    ProbeJob job;
    NoticeRecorder pool;
    SilentCallBack first, second;
    job.SetPoolCallBack(&pool);
    job.SetWorkerCallBack(&first);
    std::thread firstRun([&] { job.Run(11, 1); });
    const bool started = job.started.Wait(10000);
    // Queued again meanwhile: handed its pool and another callback, and run on another thread.
    job.SetPoolCallBack(&pool);
    job.SetWorkerCallBack(&second);
    job.Run(22, 2);
    job.gate.Set();
    firstRun.join();

    ASSERT_TRUE(started);
    ASSERT_EQ(pool.notices.size(), 2u);
    ExpectNotice(pool.notices[0], &job, &second, 2, 22);
    // The first run, still going, sends with the callback and thread ID of the run after it.
    ExpectNotice(pool.notices[1], &job, &second, 1, 22);
}
} // namespace
