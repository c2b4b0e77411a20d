#include "ThreadPoolTestKit.h"

#include "threadpool/CPostedMessageLedger.h"

#include <process.h>

std::atomic<bool> PoolFaults::postsFail{false};
std::atomic<bool> PoolFaults::windowFails{false};
std::atomic<bool> PoolFaults::semaphoresFail{false};
std::atomic<bool> PoolFaults::managerStartFails{false};
std::atomic<bool> PoolFaults::workerStartsFail{false};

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
} // namespace

CThreadPoolApi PoolFaults::Api() {
    CThreadPoolApi api = CThreadPoolApi::Real();
    api.postMessage = &FaultyPost;
    api.createWindow = &FaultyCreateWindow;
    api.createSemaphore = &FaultyCreateSemaphore;
    api.startManager = &FaultyStart<PoolFaults::managerStartFails>;
    api.startWorker = &FaultyStart<PoolFaults::workerStartsFail>;
    return api;
}

void PoolFaults::Reset() {
    postsFail = false;
    windowFails = false;
    semaphoresFail = false;
    managerStartFails = false;
    workerStartsFail = false;
}

bool FlushPosted(unsigned timeoutMs) {
    const CPostedMessageLedger& ledger = CPostedMessageLedger::Instance();
    return PumpMessagesUntil([&] { return ledger.OutstandingForTesting() == 0; }, timeoutMs);
}

bool Settle(CThreadPool* pool, unsigned timeoutMs) {
    const CPostedMessageLedger& ledger = CPostedMessageLedger::Instance();
    return PumpMessagesUntil(
        [&] { return pool->IdleForTesting() && ledger.OutstandingForTesting() == 0; }, timeoutMs);
}

void RecordingThreadLog::Output(const char* line) {
    std::string text = line;
    {
        CriticalSection::Lock lock(lock_);
        lines_.push_back(text);
    }
    if (onLine)
        onLine(text);
}

std::vector<std::string> RecordingThreadLog::Lines() const {
    CriticalSection::Lock lock(lock_);
    return lines_;
}

int RecordingThreadLog::Count(const std::string& line) const {
    CriticalSection::Lock lock(lock_);
    int count = 0;
    for (const std::string& text : lines_)
        count += text == line ? 1 : 0;
    return count;
}

int RecordingThreadLog::CountStartingWith(const std::string& prefix) const {
    CriticalSection::Lock lock(lock_);
    int count = 0;
    for (const std::string& text : lines_)
        count += text.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return count;
}

void RecordingThreadLog::Clear() {
    CriticalSection::Lock lock(lock_);
    lines_.clear();
}

bool WaitWithoutPumping(const std::function<bool()>& done, unsigned timeoutMs) {
    const DWORD start = ::GetTickCount();
    while (!done()) {
        if (::GetTickCount() - start >= timeoutMs)
            return done();
        ::Sleep(1);
    }
    return true;
}

bool MessagePending(HWND window, UINT message) {
    MSG msg;
    return ::PeekMessageA(&msg, window, message, message, PM_NOREMOVE | PM_NOYIELD) != FALSE;
}

TestJob::~TestJob() {
    --stats_.live;
    ++stats_.releases;
    if (releaseSeenBy != nullptr)
        releaseSeenBy->events.push_back(CallEvent{CallEvent::Release, this, nullptr, 0, 0});
}

I32 TestJob::DoWork(U32) {
    ++runs;
    {
        CriticalSection::Lock lock(stats_.lock);
        stats_.order.push_back(tag_);
        stats_.threads.push_back(RunningThreadId());
    }
    ++stats_.runs;
    if (gate != nullptr)
        gate->Wait(gateTimeoutMs);
    for (int i = 0; i < notices; ++i)
        if (SendNotice(static_cast<U32>(tag_), static_cast<U32>(i)) != 0)
            ++noticesPosted;
    finished = true;
    return result;
}

I32 RecordingCallBack::OnWorkerBegin(IThreadWorker* worker, IThreadWorkerCallBack* callback) {
    events.push_back(CallEvent{CallEvent::Begin, worker, callback, 0, 0});
    return 1;
}

I32 RecordingCallBack::OnWorkerEnd(IThreadWorker* worker, IThreadWorkerCallBack* callback) {
    events.push_back(CallEvent{CallEvent::End, worker, callback, 0, 0});
    if (onEnd)
        onEnd(worker);
    return 1;
}

I32 RecordingCallBack::OnWorkerNotify(IThreadWorker* worker, IThreadWorkerCallBack* callback,
                                      U32 value1, U32 value2) {
    events.push_back(CallEvent{CallEvent::Notice, worker, callback, value1, value2});
    return 1;
}

int RecordingCallBack::Count(CallEvent::Kind kind, IThreadWorker* worker) const {
    int count = 0;
    for (const CallEvent& event : events)
        if (event.kind == kind && (worker == nullptr || event.worker == worker))
            ++count;
    return count;
}

std::vector<CallEvent::Kind> RecordingCallBack::KindsOf(IThreadWorker* worker) const {
    std::vector<CallEvent::Kind> kinds;
    for (const CallEvent& event : events)
        if (event.worker == worker)
            kinds.push_back(event.kind);
    return kinds;
}

void ThreadPoolTest::SetUp() {
    PoolFaults::Reset();
    pool = new CThreadPool(PoolFaults::Api());
}

void ThreadPoolTest::TearDown() {
    PoolFaults::Reset();
    if (pool != nullptr) {
        pool->Finalize();
        EXPECT_TRUE(FlushPosted());
        pool->Release();
        pool = nullptr;
    }
    EXPECT_EQ(stats.live.load(), 0) << "auto-delete or test jobs left alive";
}

void ThreadPoolTest::MakePool(const CThreadPoolApi& api) {
    pool->Release();
    pool = new CThreadPool(api);
}

void ThreadPoolTest::StartPool(IThreadLog* logToUse) {
    ASSERT_EQ(pool->Initialize(logToUse != nullptr ? logToUse : &log), 1);
    ASSERT_TRUE(Pump([&] { return pool->ThreadCountForTesting() == 2; }, 3000));
}
