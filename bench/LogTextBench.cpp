// What the owner thread pays to give back a job's Log text, with both heaps holding few and
// many live blocks: the release of one text (from its line's output to the end of its
// message) beside the plain free of the same text at the same place of a window procedure of
// the bench's own, and what another thread's HeapAlloc on that heap pays meanwhile.
#include "BenchHarness.h"
#include "BenchModule.h"
#include "quenfar/ProcessHeapLogText.h"
#include "quenfar/TThreadWorkerImpl.h"
#include "win32/ManualEvent.h"
#include "win32/MessagePump.h"
#include "win32/UniqueHandle.h"

#include <windows.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
const SIZE_T kBlockSize = 32;
const int kTurns = 15;
// Texts per turn for the handling's own figure; the contention phase takes as many as fill
// about kContentionWindowNs at the handling's cost.
const int kTextsPerTurn = 50;
const double kContentionWindowNs = 2e6;

// Discards every line, but notes when the last one came: the pool frees the text after it.
class QuietLog : public IThreadLog {
public:
    void Output(const char*) override { outputAt = BenchNow(); }
    double outputAt = 0;
};

// Samples of a few hundred ns on a clock of 100 ns steps: the mean of all but the slowest tenth
// (a thread switch), not the median, which would round to a step.
double TrimmedMean(std::vector<double> samples) {
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const size_t kept = std::max<size_t>(1, samples.size() * 9 / 10);
    double sum = 0;
    for (size_t i = 0; i < kept; ++i)
        sum += samples[i];
    return sum / static_cast<double>(kept);
}

// Handles messages on this thread until timed has counted count of them, or for two minutes:
// timed(msg, end) is called after each dispatch, end the time it returned, and says whether
// the message counts.
template <typename Timed> void DispatchUntil(int count, Timed timed) {
    int done = 0;
    const double deadline = BenchNow() + 120;
    while (done < count && BenchNow() < deadline) {
        MSG msg;
        if (!::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            continue;
        }
        ::DispatchMessageA(&msg);
        done += timed(msg, BenchNow()) ? 1 : 0;
    }
}

// The two heaps a client's text comes from.
struct TextHeap {
    const char* name;
    HANDLE heap;
    bool crt;
};

char* NewText(const TextHeap& from) {
    static const char line[] = "a line of the job's\n";
    char* text =
        from.crt ? new char[kBlockSize] : static_cast<char*>(::HeapAlloc(from.heap, 0, kBlockSize));
    std::memcpy(text, line, sizeof line);
    return text;
}

void FreeText(const TextHeap& from, char* text) {
    if (from.crt)
        delete[] text;
    else
        ::HeapFree(from.heap, 0, text);
}

// Hands every text to the pool's Log, then says it is done.
class LogTexts : public TThreadWorkerImpl<LogTexts> {
public:
    LogTexts(const std::vector<char*>& texts, const ManualEvent& done)
        : texts_(texts), done_(done) {}
    I32 DoWork(U32) override {
        for (char* text : texts_)
            taken += PoolCallBack()->Log(text) != 0 ? 1 : 0;
        done_.Set();
        return 1;
    }
    int taken = 0;

private:
    const std::vector<char*>& texts_;
    const ManualEvent& done_;
};

// Another thread's HeapAlloc and HeapFree on one heap, counted, until told to stop.
struct Allocator {
    HANDLE heap;
    std::atomic<long> pairs{0};
    std::atomic<bool> stop{false};
    static DWORD WINAPI Run(void* arg) {
        Allocator* self = static_cast<Allocator*>(arg);
        while (!self->stop.load(std::memory_order_relaxed)) {
            void* block = ::HeapAlloc(self->heap, 0, kBlockSize);
            ::HeapFree(self->heap, 0, block);
            self->pairs.fetch_add(1, std::memory_order_relaxed);
        }
        return 0;
    }
};

class LogTextRun {
public:
    explicit LogTextRun(BenchModule& module)
        : pool_(module.CreateAs<IThreadPool>(quenfar::kThreadPoolClass)) {
        pool_->Initialize(&log_);
    }
    ~LogTextRun() {
        pool_->Finalize();
        PumpMessagesFor(50);
        pool_->Release();
    }

    // Posts count texts of from through a job, then handles them on this thread, each
    // dispatch of a client's text timed (ns); returns the times, fewer when some were lost.
    std::vector<double> Handle(const TextHeap& from, int count, Allocator* during = nullptr,
                               double* window = nullptr, long* pairs = nullptr) {
        std::vector<char*> texts;
        for (int i = 0; i < count; ++i)
            texts.push_back(NewText(from));
        ManualEvent posted;
        LogTexts job(texts, posted);
        pool_->AddJob(&job, 0, 0, nullptr);
        posted.Wait(60000);
        for (int i = job.taken; i < count; ++i)
            FreeText(from, texts[i]);
        std::vector<double> ns;
        const long pairsBefore = during != nullptr ? during->pairs.load() : 0;
        const double start = BenchNow();
        DispatchUntil(job.taken, [&](const MSG& msg, double end) {
            // The pool's own lines carry its mark; a client's text carries none.
            if (msg.message != quenfar::WM_THREADPOOL_LOG || msg.lParam != 0)
                return false;
            ns.push_back((end - log_.outputAt) * 1e9);
            return true;
        });
        if (window != nullptr)
            *window = (BenchNow() - start) * 1e9;
        if (pairs != nullptr)
            *pairs = during->pairs.load() - pairsBefore;
        return ns;
    }

private:
    QuietLog log_;
    IThreadPool* pool_;
};

// The floor: the same texts posted to a window of the bench's own, whose procedure frees each
// with the plain free of its heap and passes the message on, as the pool's does; timed from the
// free to the end of the dispatch, in ns.
const UINT kFloorText = WM_USER + 110;
double g_floorFreeAt = 0;

LRESULT CALLBACK FloorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kFloorText) {
        g_floorFreeAt = BenchNow();
        char* text = reinterpret_cast<char*>(wParam);
        if (lParam != 0)
            ::HeapFree(::GetProcessHeap(), 0, text);
        else
            delete[] text;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
}

double PlainFree(const TextHeap& from) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = &FloorProc;
    windowClass.lpszClassName = "QuenfarBenchLogTextFloor";
    ::RegisterClassA(&windowClass);
    HWND window = ::CreateWindowExA(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0, nullptr,
                                    nullptr, nullptr, nullptr);
    std::vector<double> ns;
    for (int turn = 0; turn < kTurns; ++turn) {
        for (int i = 0; i < kTextsPerTurn; ++i)
            ::PostMessageA(window, kFloorText, reinterpret_cast<WPARAM>(NewText(from)),
                           from.crt ? 0 : 1);
        DispatchUntil(kTextsPerTurn, [&](const MSG& msg, double end) {
            if (msg.message != kFloorText)
                return false;
            ns.push_back((end - g_floorFreeAt) * 1e9);
            return true;
        });
    }
    ::DestroyWindow(window);
    ::UnregisterClassA(windowClass.lpszClassName, nullptr);
    return TrimmedMean(ns);
}

// The plain free alone, in a loop over fresh texts, in ns per text: what the floor's window
// procedure adds to it is the dispatch's tail both share.
double BareFree(const TextHeap& from) {
    std::vector<double> samples;
    for (int turn = 0; turn < kTurns; ++turn) {
        std::vector<char*> texts;
        for (int i = 0; i < kTextsPerTurn; ++i)
            texts.push_back(NewText(from));
        const double start = BenchNow();
        for (char* text : texts)
            FreeText(from, text);
        samples.push_back((BenchNow() - start) * 1e9 / kTextsPerTurn);
    }
    return BenchMedian(samples);
}

struct HeapFigures {
    double handling = 0;                         // ns per text
    std::vector<double> allocDuring, allocAlone; // ns per HeapAlloc and HeapFree, per turn
};

HeapFigures Measure(LogTextRun& run, const TextHeap& from) {
    HeapFigures figures;
    std::vector<double> handling;
    for (int turn = 0; turn < kTurns; ++turn) {
        std::vector<double> ns = run.Handle(from, kTextsPerTurn);
        handling.insert(handling.end(), ns.begin(), ns.end());
    }
    figures.handling = TrimmedMean(handling);

    // As many texts as keep the owner busy for the window; at least a few.
    const int contended = static_cast<int>(
        std::min(2000.0, std::max(10.0, kContentionWindowNs / std::max(figures.handling, 1.0))));
    Allocator allocator;
    allocator.heap = from.heap;
    UniqueHandle thread(::CreateThread(nullptr, 0, &Allocator::Run, &allocator, 0, nullptr));
    const ManualEvent idle;
    for (int turn = 0; turn < kTurns; ++turn) {
        double window = 0;
        long pairs = 0;
        run.Handle(from, contended, &allocator, &window, &pairs);
        figures.allocDuring.push_back(window / std::max(pairs, 1L));
        // As long again, at least a few ms, with this thread waiting.
        const long before = allocator.pairs.load();
        const double start = BenchNow();
        idle.Wait(static_cast<DWORD>(std::max(5.0, window / 1e6 + 1)));
        figures.allocAlone.push_back((BenchNow() - start) * 1e9 /
                                     std::max(allocator.pairs.load() - before, 1L));
    }
    allocator.stop.store(true);
    ::WaitForSingleObject(thread.Get(), 10000);
    return figures;
}

// Live blocks of kBlockSize on both heaps, grown to a count.
class LiveBlocks {
public:
    LiveBlocks() {
        crt_.reserve(1000000);
        process_.reserve(1000000);
    }
    ~LiveBlocks() {
        for (char* block : crt_)
            delete[] block;
        for (void* block : process_)
            ::HeapFree(::GetProcessHeap(), 0, block);
    }
    void GrowTo(size_t count) {
        while (crt_.size() < count) {
            crt_.push_back(new char[kBlockSize]);
            process_.push_back(::HeapAlloc(::GetProcessHeap(), 0, kBlockSize));
        }
    }

private:
    std::vector<char*> crt_;
    std::vector<void*> process_;
};

void Run(BenchReport& report) {
    BenchModule module;
    const TextHeap heaps[] = {
        {"new[] text", reinterpret_cast<HANDLE>(::_get_heap_handle()), true},
        {"process-heap text", ::GetProcessHeap(), false},
    };
    const int kSizes[] = {1000, 1000000};
    // Each release over its floor, measured in the same minute: the machine's drift between
    // the two sizes cancels.
    double overFloor[2][2] = {};
    LiveBlocks live;
    for (int s = 0; s < 2; ++s) {
        live.GrowTo(static_cast<size_t>(kSizes[s]));
        const std::string blocks = std::to_string(kSizes[s]) + " live blocks a heap";
        LogTextRun run(module);
        for (int h = 0; h < 2; ++h) {
            const TextHeap& from = heaps[h];
            // The first text since the heaps grew, shown apart: it may meet memory the module
            // has not placed yet.
            const std::vector<double> first = run.Handle(from, 1);
            const HeapFigures figures = Measure(run, from);
            const double floor = PlainFree(from);
            overFloor[s][h] = figures.handling / floor;
            report.Cost(std::string("Log ") + from.name + " released, " + blocks + " vs " +
                            (from.crt ? "delete[]" : "HeapFree"),
                        figures.handling, floor, "ns", 50.0);
            char figure[64];
            snprintf(figure, sizeof figure, "%.1f ns", BareFree(from));
            report.Note(std::string("  ") + (from.crt ? "delete[]" : "HeapFree") +
                            " alone, in a loop",
                        figure);
            snprintf(figure, sizeof figure, "%.1f ns", first.empty() ? 0.0 : first[0]);
            report.Note("  the first text since the heaps grew", figure);
            report.CostInPairs("  another thread's HeapAlloc meanwhile vs with none running",
                               figures.allocDuring, figures.allocAlone, "ns", 2.0);
        }
    }
    for (int h = 0; h < 2; ++h)
        report.Cost(std::string("Log ") + heaps[h].name +
                        " over its floor: 1000000 vs 1000 live blocks a heap",
                    overFloor[1][h], overFloor[0][h], "x", 1.5);
}

BenchRegistrar bench({55, "log text", &Run});
} // namespace
