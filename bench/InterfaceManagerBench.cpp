// Directory hits on a 10,000-entry table, beside a bare mutex round trip plus a map lookup.
#include "BenchHarness.h"
#include "BenchModule.h"
#include "win32/MutexLock.h"
#include "win32/UniqueHandle.h"

#include <windows.h>

#include <functional>
#include <map>
#include <vector>

namespace {
const int kEntries = 10000;
const int kLookupsPerThread = 20000;

struct Job {
    const std::function<void(int)>* body;
    int thread;
};

DWORD WINAPI RunJob(void* arg) {
    Job* job = static_cast<Job*>(arg);
    (*job->body)(job->thread);
    return 0;
}

// Nanoseconds per lookup over all threads, wall clock, for one run of the body.
double PerLookup(int threads, const std::function<void(int)>& body) {
    std::vector<Job> jobs;
    for (int t = 0; t < threads; ++t)
        jobs.push_back(Job{&body, t});
    std::vector<UniqueHandle> handles;
    std::vector<HANDLE> raw;
    const double start = BenchNow();
    for (Job& job : jobs) {
        handles.emplace_back(::CreateThread(nullptr, 0, &RunJob, &job, 0, nullptr));
        raw.push_back(handles.back().Get());
    }
    ::WaitForMultipleObjects(static_cast<DWORD>(raw.size()), raw.data(), TRUE, INFINITE);
    return (BenchNow() - start) * 1e9 / (double(threads) * kLookupsPerThread);
}

// The best of five runs of each body, taken in turns: every mutex wait is a round trip to the
// wineserver, whose speed drifts during a run, and turns let each body meet the same drift.
std::vector<double> BestInTurns(int threads, const std::vector<std::function<void(int)>>& bodies) {
    std::vector<double> best(bodies.size(), 1e300);
    for (int turn = 0; turn < 5; ++turn)
        for (size_t i = 0; i < bodies.size(); ++i) {
            const double ns = PerLookup(threads, bodies[i]);
            best[i] = ns < best[i] ? ns : best[i];
        }
    return best;
}

void Run(BenchReport& report) {
    BenchModule module;
    auto* manager = module.CreateAs<IGlobalInterfaceManager>(quenfar::kGlobalInterfaceManagerClass);
    static int values[kEntries];
    std::map<U32, void*> bare;
    for (int i = 0; i < kEntries; ++i) {
        manager->RegisterGlobalInterface(static_cast<U32>(i * 7), &values[i]);
        bare[static_cast<U32>(i * 7)] = &values[i];
    }
    UniqueHandle mutex(::CreateMutexA(nullptr, FALSE, nullptr));
    volatile void* sink = nullptr;

    auto floorBody = [&](int t) {
        for (int i = 0; i < kLookupsPerThread; ++i) {
            MutexLock lock(mutex.Get());
            auto it = bare.find(static_cast<U32>(((i + t * 31) % kEntries) * 7));
            sink = it != bare.end() ? it->second : nullptr;
        }
    };
    auto findBody = [&](int t) {
        for (int i = 0; i < kLookupsPerThread; ++i)
            sink = manager->FindGlobalInterface(static_cast<U32>(((i + t * 31) % kEntries) * 7));
    };
    auto queryBody = [&](int t) {
        for (int i = 0; i < kLookupsPerThread; ++i)
            sink = manager->QueryGlobalInterface(static_cast<U32>(((i + t * 31) % kEntries) * 7));
    };
    for (int threads : {1, 8}) {
        const std::vector<double> best = BestInTurns(threads, {floorBody, findBody, queryBody});
        const double target = threads == 1 ? 1.25 : 0.0;
        const std::string suffix = " @" + std::to_string(threads) + " thread(s)";
        report.Cost("FindGlobalInterface hit, 10k entries" + suffix, best[1], best[0], "ns/op",
                    target);
        report.Cost("QueryGlobalInterface hit, 10k entries" + suffix, best[2], best[0], "ns/op",
                    target);
    }
    (void)sink;
    manager->Release();
}
BenchRegistrar bench({20, "interface directory", &Run});
} // namespace
