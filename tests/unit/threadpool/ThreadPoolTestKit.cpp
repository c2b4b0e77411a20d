#include "ThreadPoolTestKit.h"

#include "support/WaitUntil.h"
#include "threadpool/CPostedMessageLedger.h"

#include <process.h>

#include <cstring>

std::atomic<bool> PoolFaults::postsFail{false};
std::atomic<bool> PoolFaults::windowFails{false};
std::atomic<bool> PoolFaults::semaphoresFail{false};
std::atomic<bool> PoolFaults::managerStartFails{false};
std::atomic<bool> PoolFaults::workerStartsFail{false};
std::atomic<bool> PoolFaults::workerStartsRecover{false};
std::atomic<int> PoolFaults::workerStartsFailed{0};
std::atomic<bool> PoolFaults::setTimerFails{false};
std::atomic<bool> PoolFaults::resumeThreadFails{false};

namespace {
BOOL WINAPI FaultyPost(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return PoolFaults::postsFail ? FALSE : ::PostMessageA(window, message, wParam, lParam);
}

HWND WINAPI FaultyCreateWindow(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x,
                               int y, int width, int height, HWND parent, HMENU menu,
                               HINSTANCE instance, LPVOID parameter) {
    if (PoolFaults::windowFails)
        return nullptr;
    return ::CreateWindowExA(exStyle, className, title, style, x, y, width, height, parent, menu,
                             instance, parameter);
}

HANDLE WINAPI FaultyCreateSemaphore(LPSECURITY_ATTRIBUTES security, LONG initialCount,
                                    LONG maximumCount, LPCSTR name) {
    if (PoolFaults::semaphoresFail)
        return nullptr;
    return ::CreateSemaphoreA(security, initialCount, maximumCount, name);
}

template <std::atomic<bool>& fails>
std::uintptr_t __cdecl FaultyStart(void* security, unsigned stackSize,
                                   CThreadPoolApi::ThreadEntry entry, void* argument,
                                   unsigned flags, unsigned* threadId) {
    if (fails)
        return 0;
    return ::_beginthreadex(security, stackSize, entry, argument, flags, threadId);
}

// The manager starts threads two at a time: a recovery asked for takes effect after the second
// failure of a pair, so no cycle is left with one thread started and one refused.
std::uintptr_t __cdecl FaultyWorkerStart(void* security, unsigned stackSize,
                                         CThreadPoolApi::ThreadEntry entry, void* argument,
                                         unsigned flags, unsigned* threadId) {
    if (PoolFaults::workerStartsFail) {
        const int failed = ++PoolFaults::workerStartsFailed;
        if (PoolFaults::workerStartsRecover && failed % 2 == 0)
            PoolFaults::workerStartsFail = false;
        return 0;
    }
    return ::_beginthreadex(security, stackSize, entry, argument, flags, threadId);
}

UINT_PTR WINAPI FaultySetTimer(HWND window, UINT_PTR id, UINT ms, TIMERPROC proc) {
    const UINT_PTR set = ::SetTimer(window, id, ms, proc);
    if (!PoolFaults::setTimerFails)
        return set;
    ::SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return 0;
}

DWORD WINAPI FaultyResumeThread(HANDLE thread) {
    const DWORD count = ::ResumeThread(thread);
    if (!PoolFaults::resumeThreadFails)
        return count;
    ::SetLastError(ERROR_ACCESS_DENIED);
    return static_cast<DWORD>(-1);
}

} // namespace

CThreadPoolApi PoolFaults::Api() {
    CThreadPoolApi api = CThreadPoolApi::Real();
    api.postMessage = &FaultyPost;
    api.createWindow = &FaultyCreateWindow;
    api.createSemaphore = &FaultyCreateSemaphore;
    api.startManager = &FaultyStart<PoolFaults::managerStartFails>;
    api.startWorker = &FaultyWorkerStart;
    api.setTimer = &FaultySetTimer;
    api.resumeThread = &FaultyResumeThread;
    return api;
}

CThreadPoolApi PoolFaults::ApiStoppingWithin(DWORD stopMs) {
    CThreadPoolApi api = Api();
    api.firstWorkerStopMs = stopMs;
    api.laterWorkerStopMs = stopMs;
    return api;
}

void PoolFaults::Reset() {
    postsFail = false;
    windowFails = false;
    semaphoresFail = false;
    managerStartFails = false;
    workerStartsFail = false;
    workerStartsRecover = false;
    workerStartsFailed = 0;
    setTimerFails = false;
    resumeThreadFails = false;
}

bool FlushPosted(unsigned timeoutMs) {
    const CPostedMessageLedger& ledger = CPostedMessageLedger::Instance();
    return PumpMessagesUntil([&] { return ledger.OutstandingForTesting() == 0; }, timeoutMs);
}

// Both conditions must hold in the same check, since an idle pool can still have posted messages
// on their way.
bool Settle(CThreadPool* pool, unsigned timeoutMs) {
    const CPostedMessageLedger& ledger = CPostedMessageLedger::Instance();
    return PumpMessagesUntil(
        [&] { return pool->IdleForTesting() && ledger.OutstandingForTesting() == 0; }, timeoutMs);
}

bool WaitWithoutPumping(const std::function<bool()>& done, unsigned timeoutMs) {
    return WaitUntil(done, timeoutMs);
}

bool MessagePending(HWND window, UINT message) {
    MSG msg;
    return ::PeekMessageA(&msg, window, message, message, PM_NOREMOVE | PM_NOYIELD) != FALSE;
}

int LinesContaining(const DebugOutputCapture& capture, const char* text) {
    int count = 0;
    for (const std::string& line : capture.Lines())
        count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

bool PostLine(CThreadPool* pool, const char* text) {
    char* line = new char[strlen(text) + 1];
    strcpy(line, text);
    // A nonzero result means the pool has taken over the line; on 0 it still belongs to this
    // function, which frees it.
    if (pool->Log(line) != 0)
        return true;
    delete[] line;
    return false;
}

void ThreadPoolTest::SetUp() {
    PoolFaults::Reset();
    pool = new CThreadPool(PoolFaults::Api());
}

void ThreadPoolTest::TearDown() {
    PoolFaults::Reset();
    for (const std::unique_ptr<ManualEvent>& gate : keptGates_)
        gate->Set();
    if (pool != nullptr) {
        pool->Finalize();
        // A thread given up still runs its job, which uses the test's objects until it returns.
        EXPECT_TRUE(WaitUntil([&] { return pool->ThreadsGivenUpForTesting() == 0; }, 10000));
        EXPECT_TRUE(FlushPosted());
        pool->Release();
        pool = nullptr;
    }
    keptJobs_.clear();
    keptGates_.clear();
    EXPECT_EQ(stats.live.load(), 0) << "auto-delete or test jobs left alive";
}

// Releases the old pool without finalizing it, so call this before StartPool.
void ThreadPoolTest::MakePool(const CThreadPoolApi& api) {
    pool->Release();
    pool = new CThreadPool(api);
}

bool ThreadPoolTest::HoldOneThread(TestJob& holder, const ManualEvent& hold) {
    holder.gate = &hold;
    pool->AddJob(&holder, 0, 0, nullptr);
    if (!Pump([&] { return holder.runs == 1; }))
        return false;
    // Set only once the holder is running, and left on when this returns true: the manager cannot
    // add threads until the test or TearDown clears it.
    PoolFaults::workerStartsFail = true;
    return true;
}

bool ThreadPoolTest::HoldTwoInRun(TestJob& first, TestJob& second, RecordingCallBack& callback) {
    const ManualEvent& never = KeptGate();
    first.gate = &never;
    second.gate = &never;
    pool->AddJob(&first, 0, 0, &callback);
    pool->AddJob(&second, 0, 0, &callback);
    return Pump([&] { return callback.Count(CallEvent::Begin) == 2; });
}

TestJob& ThreadPoolTest::KeptJob(int tag) {
    keptJobs_.emplace_back(new TestJob(stats, tag));
    return *keptJobs_.back();
}

const ManualEvent& ThreadPoolTest::KeptGate() {
    keptGates_.emplace_back(new ManualEvent());
    return *keptGates_.back();
}

// A failed ASSERT here returns only from this function; the calling test carries on.
void ThreadPoolTest::StartPool(IThreadLog* logToUse) {
    ASSERT_EQ(pool->Initialize(logToUse != nullptr ? logToUse : &log), 1);
    ASSERT_TRUE(Pump([&] { return pool->ThreadCountForTesting() == 2; }, 3000));
}
