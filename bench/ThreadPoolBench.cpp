// The thread pool: job throughput beside a bare loop of the same Win32 calls and beside what a
// client might use instead, the owner thread's cost of AddJob, how the pool grows, and the
// wineserver requests a job costs beside the system pool's.
#include "BenchHarness.h"
#include "BenchModule.h"
#include "quenfar/TThreadWorkerImpl.h"
#include "win32/ManualEvent.h"
#include "win32/MessagePump.h"
#include "win32/UniqueHandle.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
const int kThroughputJobs = 20000;
const UINT kFloorBegin = WM_USER + 100;
const UINT kFloorEnd = WM_USER + 101;
const UINT kFloorLine = WM_USER + 102;

// Discards every line, but notes the pool's size as the lines report it.
class QuietLog : public IThreadLog {
public:
    void Output(const char* line) override {
        int count = 0;
        if (line[0] == 'n' && sscanf(line, "now thread count is =%d", &count) == 1)
            sizes.emplace_back(BenchNow(), count);
    }
    std::vector<std::pair<double, int>> sizes;
};

class EmptyJob : public TThreadWorkerImpl<EmptyJob> {
public:
    I32 DoWork(U32) override { return 1; }
};

class HeldJob : public TThreadWorkerImpl<HeldJob> {
public:
    HeldJob(HANDLE gate, std::atomic<int>& started) : gate_(gate), started_(started) {}
    I32 DoWork(U32) override {
        ++started_;
        ::WaitForSingleObject(gate_, 60000);
        return 1;
    }

private:
    HANDLE gate_;
    std::atomic<int>& started_;
};

class SleepJob : public TThreadWorkerImpl<SleepJob> {
public:
    I32 DoWork(U32) override {
        ::Sleep(200);
        return 1;
    }
};

class CountingCallBack : public IThreadWorkerCallBack {
public:
    I32 OnWorkerBegin(IThreadWorker*, IThreadWorkerCallBack*) override { return 1; }
    I32 OnWorkerEnd(IThreadWorker*, IThreadWorkerCallBack*) override {
        ++ends;
        lastEnd = BenchNow();
        return 1;
    }
    I32 OnWorkerNotify(IThreadWorker*, IThreadWorkerCallBack*, U32, U32) override { return 1; }
    int ends = 0;
    double lastEnd = 0;
};

void PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    PumpMessagesUntil(done, timeoutMs);
}

// A window of the bench's own that counts end messages, for the floor and the peers.
struct CountingWindow {
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == kFloorEnd) {
            ++ends;
            lastEnd = BenchNow();
        } else if (message == kFloorLine) {
            delete[] reinterpret_cast<char*>(wParam);
        }
        return ::DefWindowProcA(window, message, wParam, lParam);
    }
    CountingWindow() {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = &Proc;
        windowClass.lpszClassName = "QuenfarBenchCounter";
        ::RegisterClassA(&windowClass);
        window = ::CreateWindowExA(0, "QuenfarBenchCounter", "", 0, 0, 0, 0, 0, nullptr, nullptr,
                                   nullptr, nullptr);
        ends = 0;
    }
    ~CountingWindow() { ::DestroyWindow(window); }
    HWND window;
    static int ends;
    static double lastEnd;
};
int CountingWindow::ends = 0;
double CountingWindow::lastEnd = 0;

// Jobs per second through the pool: first AddJob to the last OnWorkerEnd on this thread.
double PoolThroughput(BenchModule& module, int count = kThroughputJobs) {
    QuietLog log;
    CountingCallBack callback;
    auto* pool = module.CreateAs<IThreadPool>(quenfar::kThreadPoolClass);
    pool->Initialize(&log);
    std::vector<EmptyJob> jobs(count);
    const double start = BenchNow();
    for (EmptyJob& job : jobs)
        pool->AddJob(&job, 0, 0, &callback);
    PumpUntil([&] { return callback.ends == count; }, 60000);
    const double rate = callback.ends / (callback.lastEnd - start);
    pool->Finalize();
    PumpUntil([] { return false; }, 50);
    pool->Release();
    return rate;
}

// The same Win32 calls per job without the pool's bookkeeping: the releases of the wake-up
// and jobs semaphores that AddJob makes, the wait, the begin and end posts and the two state
// lines the pool posts, dispatched on this thread. A bare waiter takes the wake-ups, as the
// pool's manager does.
struct FloorShared {
    HANDLE semaphore;
    HWND window;
    std::atomic<int> left;
    HANDLE wake;
    std::atomic<int> stop;
};

DWORD WINAPI FloorWaker(void* arg) {
    FloorShared* shared = static_cast<FloorShared*>(arg);
    while (shared->stop.load() == 0)
        ::WaitForSingleObject(shared->wake, 1000);
    return 0;
}

DWORD WINAPI FloorWorker(void* arg) {
    FloorShared* shared = static_cast<FloorShared*>(arg);
    for (;;) {
        ::WaitForSingleObject(shared->semaphore, INFINITE);
        if (shared->left.fetch_sub(1) <= 0)
            return 0;
        ::PostMessageA(shared->window, kFloorLine, reinterpret_cast<WPARAM>(new char[512]), 0);
        ::PostMessageA(shared->window, kFloorBegin, 0, 0);
        ::PostMessageA(shared->window, kFloorEnd, 0, 0);
        ::PostMessageA(shared->window, kFloorLine, reinterpret_cast<WPARAM>(new char[512]), 0);
    }
}

double FloorThroughput(int threads) {
    CountingWindow counter;
    UniqueHandle semaphore(::CreateSemaphoreA(nullptr, 0, LONG_MAX, nullptr));
    UniqueHandle wake(::CreateSemaphoreA(nullptr, 0, 1, nullptr));
    FloorShared shared{semaphore.Get(), counter.window, {kThroughputJobs}, wake.Get(), {0}};
    UniqueHandle waker(::CreateThread(nullptr, 0, &FloorWaker, &shared, 0, nullptr));
    std::vector<UniqueHandle> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back(::CreateThread(nullptr, 0, &FloorWorker, &shared, 0, nullptr));
    const double start = BenchNow();
    for (int i = 0; i < kThroughputJobs; ++i) {
        ::ReleaseSemaphore(wake.Get(), 1, nullptr);
        ::ReleaseSemaphore(semaphore.Get(), 1, nullptr);
    }
    PumpUntil([] { return CountingWindow::ends == kThroughputJobs; }, 60000);
    const double rate = CountingWindow::ends / (CountingWindow::lastEnd - start);
    ::ReleaseSemaphore(semaphore.Get(), threads, nullptr);
    for (UniqueHandle& worker : workers)
        ::WaitForSingleObject(worker.Get(), 5000);
    shared.stop.store(1);
    ::ReleaseSemaphore(wake.Get(), 1, nullptr);
    ::WaitForSingleObject(waker.Get(), 5000);
    PumpUntil([] { return false; }, 20);
    return rate;
}

struct PeerShared {
    HWND window;
};

void CALLBACK PeerCallback(PTP_CALLBACK_INSTANCE, void* context) {
    ::PostMessageA(static_cast<PeerShared*>(context)->window, kFloorEnd, 0, 0);
}

// The same four posts a pool job makes (a line, begin, end, a line) from the system pool's
// callback: what a client doubting the pool would compare it with.
void CALLBACK PeerFourPostsCallback(PTP_CALLBACK_INSTANCE, void* context) {
    const HWND window = static_cast<PeerShared*>(context)->window;
    ::PostMessageA(window, kFloorLine, reinterpret_cast<WPARAM>(new char[512]), 0);
    ::PostMessageA(window, kFloorBegin, 0, 0);
    ::PostMessageA(window, kFloorEnd, 0, 0);
    ::PostMessageA(window, kFloorLine, reinterpret_cast<WPARAM>(new char[512]), 0);
}

// First submit to the last end handled on this thread.
double SystemPoolRun(PTP_SIMPLE_CALLBACK callback, int jobs) {
    CountingWindow counter;
    PeerShared shared{counter.window};
    const double start = BenchNow();
    for (int i = 0; i < jobs; ++i)
        ::TrySubmitThreadpoolCallback(callback, &shared, nullptr);
    PumpUntil([jobs] { return CountingWindow::ends == jobs; }, 60000);
    const double rate = CountingWindow::ends / (CountingWindow::lastEnd - start);
    // The lines of the last callbacks may still be on their way.
    PumpUntil([] { return false; }, 20);
    return rate;
}

double SystemPoolThroughput() {
    return SystemPoolRun(&PeerCallback, kThroughputJobs);
}

double ThreadPerJobThroughput(int jobs) {
    CountingWindow counter;
    HWND window = counter.window;
    std::vector<std::thread> live;
    const double start = BenchNow();
    for (int i = 0; i < jobs; ++i) {
        live.emplace_back([window] { ::PostMessageA(window, kFloorEnd, 0, 0); });
        // Threads are joined as they go: a 32-bit process cannot hold thousands of stacks.
        if (live.size() == 64) {
            for (std::thread& thread : live)
                thread.join();
            live.clear();
        }
    }
    for (std::thread& thread : live)
        thread.join();
    PumpUntil([jobs] { return CountingWindow::ends == jobs; }, 60000);
    return CountingWindow::ends / (CountingWindow::lastEnd - start);
}

double Percentile(std::vector<double> samples, double share) {
    std::sort(samples.begin(), samples.end());
    size_t index = static_cast<size_t>(share * static_cast<double>(samples.size() - 1));
    return samples[index];
}

void AddJobCost(BenchModule& module, BenchReport& report) {
    QuietLog log;
    auto* pool = module.CreateAs<IThreadPool>(quenfar::kThreadPoolClass);
    pool->Initialize(&log);
    ManualEvent gate;
    std::atomic<int> started{0};
    std::vector<std::unique_ptr<HeldJob>> held;
    // One held job at a time: each AddJob wakes the manager, which grows a fully busy pool.
    for (int i = 0; i < 60; ++i) {
        held.emplace_back(new HeldJob(gate.Get(), started));
        pool->AddJob(held.back().get(), 0, 0, nullptr);
        PumpUntil([&] { return started.load() == i + 1; }, 5000);
    }
    const int busy = started.load();

    const int samples = 4000;
    std::vector<EmptyJob> jobs(samples);
    UniqueHandle bare(::CreateSemaphoreA(nullptr, 0, LONG_MAX, nullptr));
    std::vector<double> ours, floor;
    ours.reserve(samples);
    floor.reserve(samples);
    for (int i = 0; i < samples; ++i) {
        double t0 = BenchNow();
        ::ReleaseSemaphore(bare.Get(), 1, nullptr);
        double t1 = BenchNow();
        pool->AddJob(&jobs[i], 0, 0, nullptr);
        double t2 = BenchNow();
        floor.push_back((t1 - t0) * 1e6);
        ours.push_back((t2 - t1) * 1e6);
        if (i % 200 == 199)
            PumpUntil([] { return false; }, 1); // the owner's loop runs between bursts
    }
    report.Cost("AddJob median, " + std::to_string(busy) + " workers busy", Percentile(ours, 0.5),
                Percentile(floor, 0.5), "us");
    report.Cost("AddJob 99th percentile, " + std::to_string(busy) + " workers busy",
                Percentile(ours, 0.99), Percentile(floor, 0.99), "us", 5.0);
    gate.Set();
    pool->Finalize();
    PumpUntil([] { return false; }, 50);
    pool->Release();
}

// First AddJob to last end of jobs 200 ms long, all of one worker object, on a fresh pool.
double FreshPoolRun(BenchModule& module, int jobs) {
    QuietLog log;
    CountingCallBack callback;
    auto* pool = module.CreateAs<IThreadPool>(quenfar::kThreadPoolClass);
    pool->Initialize(&log);
    PumpUntil([] { return false; }, 20);
    SleepJob job;
    const double start = BenchNow();
    for (int i = 0; i < jobs; ++i)
        pool->AddJob(&job, 0, 0, &callback);
    PumpUntil([&] { return callback.ends == jobs; }, 10000);
    const double took = callback.lastEnd - start;
    pool->Finalize();
    PumpUntil([] { return false; }, 20);
    pool->Release();
    return took;
}

void Burst(BenchModule& module, BenchReport& report) {
    // The pool grows at the manager's wakes, whatever their order with the threads' start: a
    // burst of 8 runs at once, in every turn, as one job does.
    const int kTurns = 30;
    double worstRatio = 0, worstBurst = 0, worstSingle = 0;
    for (int turn = 0; turn < kTurns; ++turn) {
        const double single = FreshPoolRun(module, 1);
        const double burst = FreshPoolRun(module, 8);
        if (burst / single > worstRatio) {
            worstRatio = burst / single;
            worstBurst = burst;
            worstSingle = single;
        }
    }
    report.Cost("8 jobs of 200 ms on one worker, worst of 30 turns, vs one job", worstBurst * 1e3,
                worstSingle * 1e3, "ms", 2.0);
}

void Growth(BenchModule& module, BenchReport& report) {
    QuietLog log;
    CountingCallBack callback;
    auto* pool = module.CreateAs<IThreadPool>(quenfar::kThreadPoolClass);
    pool->Initialize(&log);
    PumpUntil([] { return false; }, 100);
    std::vector<SleepJob> jobs(128);
    const double start = BenchNow();
    for (SleepJob& job : jobs)
        pool->AddJob(&job, 0, 0, &callback);
    PumpUntil([&] { return callback.ends == 128; }, 60000);
    const double took = callback.lastEnd - start;
    // With every thread there at once: two rounds of 65 threads.
    report.Cost("128 jobs of 200 ms, first AddJob to last end", took, 0.4, "s");
    std::string sizes;
    for (const auto& size : log.sizes) {
        if (size.first < start || size.first > callback.lastEnd)
            continue;
        char entry[32];
        snprintf(entry, sizeof entry, "%s%.1fs:%d", sizes.empty() ? "" : " ", size.first - start,
                 size.second);
        sizes += entry;
    }
    report.Note("  thread count over time", sizes);
    pool->Finalize();
    PumpUntil([] { return false; }, 50);
    pool->Release();
}

double Median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

void Run(BenchReport& report) {
    BenchModule module;
    std::vector<double> pools, peers;
    double floor = 0;
    for (int repeat = 0; repeat < 3; ++repeat) {
        pools.push_back(PoolThroughput(module));
        floor = std::max(floor, FloorThroughput(4));
        peers.push_back(SystemPoolRun(&PeerFourPostsCallback, kThroughputJobs));
    }
    const double pool = *std::max_element(pools.begin(), pools.end());
    report.Rate("20k empty jobs with callback vs bare Win32 loop", pool, floor, "jobs/s", 0.8);
    report.Rate("  vs TrySubmitThreadpoolCallback + four PostMessageA, medians of 3", Median(pools),
                Median(peers), "jobs/s", 1.1);
    report.Rate("  vs TrySubmitThreadpoolCallback + PostMessageA", pool, SystemPoolThroughput(),
                "jobs/s");
    report.Rate("  vs one std::thread per job (2k jobs)", pool, ThreadPerJobThroughput(2000),
                "jobs/s");
    // What the hardening costs: the same jobs through the module built without it, in many
    // short turns, so both meet the wineserver's drift alike.
    if (std::unique_ptr<BenchModule> unhardened = LoadUnhardenedModule()) {
        double hardened = 0, plain = 0;
        for (int turn = 0; turn < 15; ++turn) {
            hardened = std::max(hardened, PoolThroughput(module, 2000));
            plain = std::max(plain, PoolThroughput(*unhardened, 2000));
        }
        report.Rate("  hardened vs unhardened module: 2k empty jobs", hardened, plain, "jobs/s",
                    1.0 / kHardeningCost);
    }
    AddJobCost(module, report);
    Growth(module, report);
}

// Under Wine every kernel call is a request to the wineserver, so the requests a job costs decide
// the pool's speed there, whatever the machine. With WINEDEBUG=+server the server writes each
// request to its standard error; script/bench runs this group so, in a server of its own, and
// counts the requests of this process between each case's two marks (bench/round-trips.awk).
const int kTracedJobs = 2000;

bool ServerTraced() {
    char value[512];
    const DWORD length = ::GetEnvironmentVariableA("WINEDEBUG", value, sizeof value);
    return length > 0 && length < sizeof value && strstr(value, "+server") != nullptr;
}

void Mark(const char* what, const char* peer, int jobs) {
    char line[96];
    snprintf(line, sizeof line, "round trips: %s %s %d\n", what, peer, jobs);
    ::OutputDebugStringA(line);
}

// From Initialize, as the system pool's count includes its thread start-up, to the last end
// handled.
void PoolRoundTrips(BenchModule& module) {
    QuietLog log;
    CountingCallBack callback;
    std::vector<EmptyJob> jobs(kTracedJobs);
    auto* pool = module.CreateAs<IThreadPool>(quenfar::kThreadPoolClass);
    Mark("begin", "pool", kTracedJobs);
    pool->Initialize(&log);
    for (EmptyJob& job : jobs)
        pool->AddJob(&job, 0, 0, &callback);
    PumpUntil([&] { return callback.ends == kTracedJobs; }, 60000);
    Mark("end", "pool", callback.ends);
    pool->Finalize();
    PumpUntil([] { return false; }, 50);
    pool->Release();
}

void SystemPoolRoundTrips() {
    CountingWindow counter;
    PeerShared shared{counter.window};
    Mark("begin", "peer", kTracedJobs);
    for (int i = 0; i < kTracedJobs; ++i)
        ::TrySubmitThreadpoolCallback(&PeerFourPostsCallback, &shared, nullptr);
    PumpUntil([] { return CountingWindow::ends == kTracedJobs; }, 60000);
    Mark("end", "peer", CountingWindow::ends);
    PumpUntil([] { return false; }, 20);
}

void RoundTrips(BenchReport& report) {
    if (!ServerTraced()) {
        report.Note("  requests per job", "counted by script/bench in a traced run of its own");
        return;
    }
    BenchModule module;
    {
        // The process's first window sets up its display connection: a cost of neither pool.
        CountingWindow first;
    }
    PoolRoundTrips(module);
    SystemPoolRoundTrips();
}

void RunBurst(BenchReport& report) {
    BenchModule module;
    Burst(module, report);
}

BenchRegistrar bench({50, "thread pool", &Run});
BenchRegistrar burst({52, "thread pool burst", &RunBurst});
BenchRegistrar roundTrips({51, "thread pool round trips", &RoundTrips});
} // namespace
