// Directory hits on a 10,000-entry table, beside a map find under a shared SRW lock over the
// same keys; the old floor, a kernel mutex round trip plus the find, is printed for reference.
#include "BenchHarness.h"
#include "BenchModule.h"
#include "win32/ManualEvent.h"
#include "win32/MutexLock.h"
#include "win32/SrwLock.h"
#include "win32/UniqueHandle.h"

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {
const int kEntries = 10000;
// Fixed counts, so that every run measures the same work. A sample of a body is one run of
// kLookups lookups on each thread; a row's figure is the median of its samples, taken in
// turns with its floor's, so both meet the same drift of a shared machine.
const int kLookups = 100000;
const int kSamples = 7;
// The hardening's rows judge a few percent: more samples of each, in pairs. A sample on eight
// threads takes over a tenth of a second (they contend for the lock's word), and their pairs
// vary less than those of one thread.
int HardeningTurns(int threads) {
    return threads == 1 ? 61 : 21;
}
// Each lookup of the kernel-mutex floor is two round trips to the wineserver.
const int kMutexLookups = 2000;
const int kCreateOps = 2000;

using Body = std::function<void(int)>;

struct Job {
    const Body* body;
    int thread;
    const ManualEvent* start;
};

DWORD WINAPI RunJob(void* arg) {
    Job* job = static_cast<Job*>(arg);
    job->start->Wait(INFINITE);
    (*job->body)(job->thread);
    return 0;
}

// Nanoseconds per lookup over all threads, wall clock, for one run of the body, which makes
// `lookups` lookups on each thread. The threads are made before the clock starts.
double PerLookup(int threads, const Body& body, int lookups) {
    ManualEvent start;
    std::vector<Job> jobs;
    for (int t = 0; t < threads; ++t)
        jobs.push_back(Job{&body, t, &start});
    std::vector<UniqueHandle> handles;
    std::vector<HANDLE> raw;
    for (Job& job : jobs) {
        handles.emplace_back(::CreateThread(nullptr, 0, &RunJob, &job, 0, nullptr));
        raw.push_back(handles.back().Get());
    }
    const double begun = BenchNow();
    start.Set();
    ::WaitForMultipleObjects(static_cast<DWORD>(raw.size()), raw.data(), TRUE, INFINITE);
    return (BenchNow() - begun) * 1e9 / (double(threads) * lookups);
}

struct Timed {
    Body body;
    int lookups;
};

// `samples` runs of each body, taken in turns: one sample of every body per turn.
std::vector<std::vector<double>> SamplesInTurns(int threads, const std::vector<Timed>& bodies,
                                                int samples) {
    std::vector<std::vector<double>> ns(bodies.size());
    for (int sample = 0; sample < samples; ++sample)
        for (size_t i = 0; i < bodies.size(); ++i)
            ns[i].push_back(PerLookup(threads, bodies[i].body, bodies[i].lookups));
    return ns;
}

// Pairs of bodies, ours and its floor's, sampled in turns: one sample of each per turn, ours
// first in even turns and second in odd ones, so that neither meets only what the other left
// in the caches or the clock of the moment. One turn before them is not counted: it brings the
// tables of both into the caches and the threads of the first turn onto warm cores.
struct Paired {
    Timed ours;
    Timed floor;
};

struct PairSamples {
    std::vector<double> ours;
    std::vector<double> floor;
};

std::vector<PairSamples> PairsInTurns(int threads, const std::vector<Paired>& pairs, int turns) {
    std::vector<PairSamples> ns(pairs.size());
    for (int turn = -1; turn < turns; ++turn) {
        for (size_t i = 0; i < pairs.size(); ++i) {
            const bool oursFirst = turn % 2 == 0;
            const Timed& first = oursFirst ? pairs[i].ours : pairs[i].floor;
            const Timed& second = oursFirst ? pairs[i].floor : pairs[i].ours;
            const double firstNs = PerLookup(threads, first.body, first.lookups);
            const double secondNs = PerLookup(threads, second.body, second.lookups);
            if (turn < 0)
                continue;
            ns[i].ours.push_back(oursFirst ? firstNs : secondNs);
            ns[i].floor.push_back(oursFirst ? secondNs : firstNs);
        }
    }
    return ns;
}

std::vector<double> MediansInTurns(int threads, const std::vector<Timed>& bodies, int samples) {
    std::vector<double> medians;
    for (const std::vector<double>& each : SamplesInTurns(threads, bodies, samples))
        medians.push_back(BenchMedian(each));
    return medians;
}

// The manager's entries: interfaces under the IDs 0, 7, 14, ...
int gValues[kEntries];

U32 KeyOf(int i, int t) {
    return static_cast<U32>(((i + t * 31) % kEntries) * 7);
}

IGlobalInterfaceManager* FilledManager(BenchModule& module) {
    auto* manager = module.CreateAs<IGlobalInterfaceManager>(quenfar::kGlobalInterfaceManagerClass);
    for (int i = 0; manager != nullptr && i < kEntries; ++i)
        manager->RegisterGlobalInterface(static_cast<U32>(i * 7), &gValues[i]);
    return manager;
}

volatile void* gSink = nullptr;

Timed FindBody(IGlobalInterfaceManager* manager) {
    return {[manager](int t) {
                for (int i = 0; i < kLookups; ++i)
                    gSink = manager->FindGlobalInterface(KeyOf(i, t));
            },
            kLookups};
}

Timed QueryBody(IGlobalInterfaceManager* manager) {
    return {[manager](int t) {
                for (int i = 0; i < kLookups; ++i)
                    gSink = manager->QueryGlobalInterface(KeyOf(i, t));
            },
            kLookups};
}

void Run(BenchReport& report) {
    BenchModule module;
    IGlobalInterfaceManager* manager = FilledManager(module);
    std::map<U32, void*> bare;
    for (int i = 0; i < kEntries; ++i)
        bare[static_cast<U32>(i * 7)] = &gValues[i];
    SrwLock srw;
    const Timed srwFloor{[&](int t) {
                             for (int i = 0; i < kLookups; ++i) {
                                 SrwLock::Shared lock(srw);
                                 auto it = bare.find(KeyOf(i, t));
                                 gSink = it != bare.end() ? it->second : nullptr;
                             }
                         },
                         kLookups};
    UniqueHandle mutex(::CreateMutexA(nullptr, FALSE, nullptr));
    const Timed mutexFloor{[&](int t) {
                               for (int i = 0; i < kMutexLookups; ++i) {
                                   MutexLock lock(mutex.Get());
                                   auto it = bare.find(KeyOf(i, t));
                                   gSink = it != bare.end() ? it->second : nullptr;
                               }
                           },
                           kMutexLookups};
    // What the hardening costs: the same lookups through the module built without it, taken
    // in turns with the shipped module's.
    std::unique_ptr<BenchModule> unhardened = LoadUnhardenedModule();
    IGlobalInterfaceManager* plain = unhardened ? FilledManager(*unhardened) : nullptr;

    for (int threads : {1, 8}) {
        const std::vector<double> medians = MediansInTurns(
            threads, {srwFloor, FindBody(manager), QueryBody(manager), mutexFloor}, kSamples);
        const std::string suffix = " @" + std::to_string(threads) + " thread(s)";
        report.Cost("FindGlobalInterface hit, 10k entries" + suffix, medians[1], medians[0],
                    "ns/op", 2.0);
        report.Cost("QueryGlobalInterface hit, 10k entries" + suffix, medians[2], medians[0],
                    "ns/op", 2.0);
        report.Cost("  for reference: kernel mutex + map find" + suffix, medians[3], medians[0],
                    "ns/op");
        if (plain == nullptr)
            continue;
        const std::vector<PairSamples> pairs = PairsInTurns(
            threads, {{FindBody(manager), FindBody(plain)}, {QueryBody(manager), QueryBody(plain)}},
            HardeningTurns(threads));
        report.CostInPairs("  hardened vs unhardened module: Find" + suffix, pairs[0].ours,
                           pairs[0].floor, "ns/op", kHardeningCost);
        report.CostInPairs("  hardened vs unhardened module: Query" + suffix, pairs[1].ours,
                           pairs[1].floor, "ns/op", kHardeningCost);
    }
    if (plain != nullptr)
        plain->Release();
    manager->Release();

    // The pointer escapes through a volatile store, so the pair cannot be folded away.
    static char* volatile escaped;
    const double newDelete = BenchMedianNsPerOp(kSamples, kCreateOps, [] {
        for (int i = 0; i < kCreateOps; ++i) {
            escaped = new char[64];
            delete[] escaped;
        }
    });
    const double createRelease = BenchMedianNsPerOp(kSamples, kCreateOps, [&] {
        for (int i = 0; i < kCreateOps; ++i)
            module.create(quenfar::kGlobalInterfaceManagerClass)->Release();
    });
    report.Cost("CreateObject+Release of the directory vs new+delete", createRelease, newDelete,
                "ns/op");
}
BenchRegistrar bench({20, "interface directory", &Run});
} // namespace
