// The thread pool: a few hundred short jobs reporting progress to the hall's own thread, the
// pool growing under the load and shrinking after it, then the shutdown.
#include "../CHallHost.h"
#include "../HallSection.h"
#include "quenfar/TThreadWorkerImpl.h"
#include "win32/MessagePump.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {
const int kJobs = 300;
const int kStepsPerJob = 4;

// A download-like job: a few steps of work, a notice after each.
class ProgressJob : public TThreadWorkerImpl<ProgressJob> {
public:
    explicit ProgressJob(int number) : number_(number) {}
    I32 DoWork(U32) override {
        for (int step = 1; step <= kStepsPerJob; ++step) {
            ::Sleep(3 + number_ % 5);
            SendNotice(static_cast<U32>(number_), static_cast<U32>(step));
        }
        return 1;
    }

private:
    int number_;
};

// Everything below runs on the hall's thread, inside its message loop.
class Progress : public IThreadWorkerCallBack, public IThreadLog {
public:
    I32 OnWorkerBegin(IThreadWorker*, IThreadWorkerCallBack*) override {
        ++running;
        return 1;
    }
    I32 OnWorkerEnd(IThreadWorker*, IThreadWorkerCallBack*) override {
        --running;
        ++done;
        return 1;
    }
    I32 OnWorkerNotify(IThreadWorker*, IThreadWorkerCallBack*, U32, U32) override {
        ++notices;
        return 1;
    }
    // The pool's lines: its size is followed from the lines that create and release threads,
    // which come as it changes (its own count line is written before a cycle grows the pool);
    // from the shutdown on the lines are shown.
    void Output(const char* line) override {
        if (strncmp(line, "create new thread id=", 21) == 0) {
            ++threads;
            peak = threads > peak ? threads : peak;
        } else if (strncmp(line, "release thread id=", 18) == 0) {
            --threads;
        }
        if (strcmp(line, "Begin Finalize\n") == 0)
            echo = true;
        if (echo)
            printf("  pool: %s", line);
    }

    void Show() {
        printf("\r  done %3d/%d  running %2d  notices %4d  pool threads %2d   ", done, kJobs,
               running, notices, threads);
    }

    int running = 0, done = 0, notices = 0, threads = 0, peak = 0;
    bool echo = false;
};

// The hall's message loop for a while: shows the progress line whenever it changes.
void PumpFor(Progress& progress, DWORD ms, bool (*until)(const Progress&)) {
    const DWORD start = ::GetTickCount();
    int shownDone = -1, shownThreads = -1;
    while (::GetTickCount() - start < ms) {
        PumpPendingMessages();
        // Redrawn when the pool's size changes and every 25 jobs.
        if (progress.done / 25 != shownDone || progress.threads != shownThreads) {
            progress.Show();
            shownDone = progress.done / 25;
            shownThreads = progress.threads;
        }
        if (until != nullptr && until(progress))
            break;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

void Run(CHallHost& host) {
    auto* pool = static_cast<IThreadPool*>(host.CreateObject(quenfar::kThreadPoolClass));
    if (pool == nullptr) {
        printf("  no thread pool\n");
        return;
    }
    pool->SetContext(&host.Context());
    Progress progress;
    pool->Initialize(&progress);
    printf("  %d jobs of %d steps each, every step a notice to this thread\n", kJobs, kStepsPerJob);
    for (int i = 0; i < kJobs; ++i)
        pool->AddJob(new ProgressJob(i), static_cast<U32>(i), 1, &progress);
    PumpFor(progress, 30000, [](const Progress& p) { return p.done == kJobs; });
    printf("\n  all done; the pool peaked at %d threads. Idle now, it retires one a second:\n",
           progress.peak);
    const int peak = progress.peak;
    PumpFor(progress, 1000 * (peak > 6 ? 6 : peak),
            [](const Progress& p) { return p.threads <= 2; });
    printf("\n");
    pool->Finalize();
    // What the threads posted while Finalize waited; the pool's lines are gone with its log.
    PumpPendingMessages();
    printf("  notices received: %d of %d\n", progress.notices, kJobs * kStepsPerJob);
    pool->Release();
}
HallRegistrar section({60, "Thread pool with progress on the hall's thread", &Run});
} // namespace
