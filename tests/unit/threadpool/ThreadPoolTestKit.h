#pragma once
// A pool fixture whose owner thread is the test's main thread, the pool's Win32 calls with
// faults a test can switch, and waits for what the pool has sent to arrive.
#include "hostkit/DebugOutputCapture.h"
#include "support/ThreadPoolRecorders.h"
#include "threadpool/CThreadPool.h"
#include "threadpool/CThreadPoolApi.h"
#include "win32/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// The pool's Win32 calls with faults a test switches on and off from any thread, even while
// the pool runs. A pool sees them only when it was made with Api(); all are off at first.
struct PoolFaults {
    static CThreadPoolApi Api();
    // Api() with Finalize waiting stopMs for each thread before it is killed.
    static CThreadPoolApi ApiStoppingWithin(DWORD stopMs);
    // Puts every fault back.
    static void Reset();

    static std::atomic<bool> postsFail;
    static std::atomic<bool> windowFails;
    static std::atomic<bool> semaphoresFail;
    static std::atomic<bool> managerStartFails;
    static std::atomic<bool> workerStartsFail;
    // Ends workerStartsFail at the end of a pair of refused starts, on the manager's thread.
    static std::atomic<bool> workerStartsRecover;
    static std::atomic<int> workerStartsFailed;
    // Calls whose failure the pool goes on past: each still does its work and then answers
    // failure, so the pool runs on and only the report of the failure shows.
    static std::atomic<bool> setTimerFails;
    static std::atomic<bool> resumeThreadFails;
};

// Pumps until every message the pools of this process posted has been handled.
bool FlushPosted(unsigned timeoutMs = 5000);
// Pumps until the pool has no job queued or running and every message posted so far has been
// handled: what the jobs so far cause has all arrived.
bool Settle(CThreadPool* pool, unsigned timeoutMs = 5000);

// Polls without pumping messages, so what the pool posts stays in the queue meanwhile.
bool WaitWithoutPumping(const std::function<bool()>& done, unsigned timeoutMs);

// Whether a message of this kind waits in this thread's queue for the window.
bool MessagePending(HWND window, UINT message);

// How many debugger lines caught so far hold this text.
int LinesContaining(const DebugOutputCapture& capture, const char* text);

// Hands the pool a line as a job would, through its Log; answers whether it was posted.
bool PostLine(CThreadPool* pool, const char* text);

class ThreadPoolTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Initialize with the recording log, then wait for the first two workers.
    void StartPool(IThreadLog* log = nullptr);
    bool Pump(const std::function<bool()>& done, unsigned timeoutMs = 5000) {
        return PumpMessagesUntil(done, timeoutMs);
    }
    // Settle for the fixture's pool.
    bool Settle(unsigned timeoutMs = 5000) { return ::Settle(pool, timeoutMs); }
    // Replaces the fixture's pool with one that makes its calls through this table.
    void MakePool(const CThreadPoolApi& api);
    // A started pool of PoolFaults::ApiStoppingWithin(stopMs).
    void StartPoolStoppingWithin(DWORD stopMs) {
        MakePool(PoolFaults::ApiStoppingWithin(stopMs));
        StartPool();
    }
    // Holds one of the started pool's two threads in holder until hold is set, and lets the pool
    // start no more: the other thread alone takes every job after. Answers whether holder runs.
    bool HoldOneThread(TestJob& holder, const ManualEvent& hold);
    // Queues first and second, reporting to callback, to stay in their Run behind a gate that
    // opens only at TearDown. Answers whether both have begun.
    bool HoldTwoInRun(TestJob& first, TestJob& second, RecordingCallBack& callback);
    // A job and a gate that outlive the test's body: an assertion that fails returns from the
    // body while the pool's threads may still run the job, and TearDown opens the gates and
    // stops the pool before either goes.
    TestJob& KeptJob(int tag = 0);
    const ManualEvent& KeptGate();

    CThreadPool* pool = nullptr;
    RecordingThreadLog log;
    JobStats stats;

private:
    std::vector<std::unique_ptr<ManualEvent>> keptGates_;
    std::vector<std::unique_ptr<TestJob>> keptJobs_;
};
