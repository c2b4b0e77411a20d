#pragma once
// Jobs, callbacks and logs that record what the pool does with them, and a pool fixture whose
// owner thread is the test's main thread.
#include "win32/CriticalSection.h"
#include "win32/MessagePump.h"
#include "win32/UniqueHandle.h"
#include "quenfar/TThreadWorkerImpl.h"
#include "support/ModuleFixture.h"
#include "threadpool/CThreadPool.h"
#include "threadpool/CThreadPoolApi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

// Lines as the pool's IThreadLog sees them; any thread.
class RecordingThreadLog : public IThreadLog {
public:
    void Output(const char* line) override;
    std::vector<std::string> Lines() const;
    int Count(const std::string& line) const;
    int CountStartingWith(const std::string& prefix) const;
    void Clear();
    // Called (on the writing thread) after a line is recorded.
    std::function<void(const std::string&)> onLine;

private:
    mutable CriticalSection lock_;
    std::vector<std::string> lines_;
};

// The pool's Win32 calls with faults a test switches on and off from any thread, even while
// the pool runs. A pool sees them only when it was made with Api(); all are off at first.
struct PoolFaults {
    static CThreadPoolApi Api();
    // Puts every fault back.
    static void Reset();

    static std::atomic<bool> postsFail;
    static std::atomic<bool> windowFails;
    static std::atomic<bool> semaphoresFail;
    static std::atomic<bool> managerStartFails;
    static std::atomic<bool> workerStartsFail;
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

// What happened to the jobs of one test; any thread.
struct JobStats {
    std::atomic<int> runs{0};
    std::atomic<int> releases{0};
    std::atomic<int> live{0};
    CriticalSection lock;
    std::vector<int> order; // tags in the order Run started
    std::vector<U32> threads;
    std::vector<int> Order() {
        CriticalSection::Lock held(lock);
        return order;
    }
};

class RecordingCallBack;

class TestJob : public TThreadWorkerImpl<TestJob> {
public:
    TestJob(JobStats& stats, int tag = 0) : stats_(stats), tag_(tag) { ++stats_.live; }
    ~TestJob() override;
    I32 DoWork(U32 param) override;

    I32 result = 1;
    const ManualEvent* gate = nullptr;
    DWORD gateTimeoutMs = 10000;
    int notices = 0;
    std::atomic<int> noticesPosted{0};
    std::atomic<int> runs{0};
    std::atomic<bool> finished{false};
    // Where its release is recorded beside the callback's calls, to see it in their order.
    RecordingCallBack* releaseSeenBy = nullptr;

private:
    JobStats& stats_;
    int tag_;
};

struct CallEvent {
    enum Kind { Begin, Notice, End, Release } kind;
    IThreadWorker* worker;
    IThreadWorkerCallBack* callback;
    U32 value1;
    U32 value2;
};

// Owner thread only.
class RecordingCallBack : public IThreadWorkerCallBack {
public:
    I32 OnWorkerBegin(IThreadWorker* worker, IThreadWorkerCallBack* callback) override;
    I32 OnWorkerEnd(IThreadWorker* worker, IThreadWorkerCallBack* callback) override;
    I32 OnWorkerNotify(IThreadWorker* worker, IThreadWorkerCallBack* callback, U32 value1,
                       U32 value2) override;
    int Count(CallEvent::Kind kind, IThreadWorker* worker = nullptr) const;
    // What one worker saw, in order.
    std::vector<CallEvent::Kind> KindsOf(IThreadWorker* worker) const;

    std::vector<CallEvent> events;
    std::function<void(IThreadWorker*)> onEnd;
};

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

    CThreadPool* pool = nullptr;
    RecordingThreadLog log;
    JobStats stats;
};
