// A client's misuse of an object is named in the debugger output, once per object and kind,
// while every answer stays what it is without the line. Each case runs on objects of its own,
// from a module loaded for it.
#include "hostkit/CHostContext.h"
#include "hostkit/DebugOutputCapture.h"
#include "support/ModuleFixture.h"
#include "support/RecordingHandler.h"
#include "support/ThreadPoolRecorders.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
const char kPrefix[] = "Quenfar.dll: ";

// What the calls of one case answered, and the objects they went to, in order.
struct Outcome {
    std::vector<U32> answers;
    std::vector<const void*> objects;
};

struct MisuseCase {
    const char* what;
    Outcome (*run)();
    std::vector<U32> answers;
    // The line each object writes, its address in place of the %08x; null: none at all.
    const char* line;
};

Outcome DeferredCallsWithoutFactory() {
    Outcome out;
    QuenfarModule alone(false);
    if (::GetModuleHandleA("dorvane.dll") != nullptr) {
        ADD_FAILURE() << "dorvane.dll is loaded: the case needs a process without it";
        return out;
    }
    std::vector<Delivery> journal;
    RecordingHandler handler(journal);
    auto* service = alone.CreateAs<ICommonAsynImpl>(quenfar::kCommonAsynClass);
    out.objects.push_back(service);
    out.answers.push_back(service->StartAsynMessage(&handler, 1, 0));
    out.answers.push_back(service->StartAsynMessage(&handler, 2, 0));
    out.answers.push_back(service->StartAsynMessage(nullptr, 3, 0));
    out.answers.push_back(static_cast<U32>(service->RemoveMessageByID(2)));
    service->Release();
    return out;
}

// Two services, each told once; one that gets its timer later says nothing more.
Outcome DeferredCallsWithoutIntervalObject() {
    Outcome out;
    QuenfarModule module;
    std::vector<Delivery> journal;
    RecordingHandler handler(journal);
    module.Factory()->SetFailCreate(1);
    ICommonAsynImpl* services[2] = {module.CreateAs<ICommonAsynImpl>(quenfar::kCommonAsynClass),
                                    module.CreateAs<ICommonAsynImpl>(quenfar::kCommonAsynClass)};
    for (ICommonAsynImpl* service : services) {
        out.objects.push_back(service);
        out.answers.push_back(service->StartAsynMessage(&handler, 1, 0));
        out.answers.push_back(service->StartAsynMessage(&handler, 2, 0));
    }
    module.Factory()->SetFailCreate(0);
    out.answers.push_back(services[0]->StartAsynMessage(&handler, 3, 0));
    out.answers.push_back(static_cast<U32>(module.Factory()->GetCreatedCount()));
    for (ICommonAsynImpl* service : services)
        service->Release();
    return out;
}

Outcome DeferredCallsWithTimer() {
    Outcome out;
    QuenfarModule module;
    std::vector<Delivery> journal;
    RecordingHandler handler(journal);
    auto* service = module.CreateAs<ICommonAsynImpl>(quenfar::kCommonAsynClass);
    out.answers.push_back(service->StartAsynMessage(&handler, 1, 0));
    out.answers.push_back(service->StartAsynMessage(&handler, 2, 0));
    out.answers.push_back(static_cast<U32>(service->RemoveMessageByEventObject(&handler)));
    service->Release();
    return out;
}

// Every Initialize answers 1; the second one the pool ignores is written, the third is not.
Outcome PoolInitializedAgain() {
    Outcome out;
    QuenfarModule module;
    RecordingThreadLog log, other;
    auto* pool = module.CreateAs<IThreadPool>(quenfar::kThreadPoolClass);
    out.objects.push_back(pool);
    out.answers.push_back(static_cast<U32>(pool->Initialize(&log)));
    out.answers.push_back(static_cast<U32>(pool->Initialize(&other)));
    out.answers.push_back(static_cast<U32>(pool->Initialize(nullptr)));
    pool->Finalize();
    // The ignored calls changed nothing: the pool's lines still went to the first log.
    out.answers.push_back(static_cast<U32>(log.Count("Begin Finalize\n")));
    out.answers.push_back(static_cast<U32>(other.Lines().size()));
    pool->Release();
    return out;
}

// Release stops the pool as before, with the pool's own lines; one more line says why.
Outcome PoolReleasedRunning() {
    Outcome out;
    QuenfarModule module;
    RecordingThreadLog log;
    auto* pool = module.CreateAs<IThreadPool>(quenfar::kThreadPoolClass);
    out.objects.push_back(pool);
    out.answers.push_back(static_cast<U32>(pool->Initialize(&log)));
    pool->Release();
    out.answers.push_back(static_cast<U32>(log.Count("Begin Finalize\n")));
    return out;
}

// Initialize after Finalize restarts the pool: no misuse.
Outcome PoolRestartedAndFinalized() {
    Outcome out;
    QuenfarModule module;
    RecordingThreadLog log;
    auto* pool = module.CreateAs<IThreadPool>(quenfar::kThreadPoolClass);
    for (int round = 0; round < 2; ++round) {
        out.answers.push_back(static_cast<U32>(pool->Initialize(&log)));
        pool->Finalize();
    }
    pool->Release();
    return out;
}

Outcome PoolNeverInitialized() {
    Outcome out;
    QuenfarModule module;
    auto* pool = module.CreateAs<IThreadPool>(quenfar::kThreadPoolClass);
    pool->Finalize();
    out.answers.push_back(static_cast<U32>(pool->AddJob(nullptr, 0, 0, nullptr)));
    pool->Release();
    return out;
}

// The lazy supplier used without a context, asked for IDs, hooked twice: silent, by design.
Outcome LazySupplierWithoutContext() {
    Outcome out;
    QuenfarModule module;
    auto* supplier =
        module.CreateAs<ILazyGlobalInterfaceSupporter>(quenfar::kLazyGlobalInterfaceSupporterClass);
    out.answers.push_back(static_cast<U32>(supplier->RegisterLazySupporter()));
    out.answers.push_back(static_cast<U32>(supplier->RegisterLazySupporter()));
    out.answers.push_back(supplier->GetLazyInterface(0x7000F) != nullptr ? 1u : 0u);
    out.answers.push_back(supplier->GetLazyInterface(0x12345) != nullptr ? 1u : 0u);
    supplier->Release();
    return out;
}

// Hooked into a directory through a host that has no Wendrel.dll: queries of its IDs and of
// unknown ones answer null, and nothing is written.
Outcome LazySupplierWhoseModuleIsMissing() {
    Outcome out;
    QuenfarModule module;
    auto* directory =
        module.CreateAs<IGlobalInterfaceManager>(quenfar::kGlobalInterfaceManagerClass);
    auto* supplier =
        module.CreateAs<ILazyGlobalInterfaceSupporter>(quenfar::kLazyGlobalInterfaceSupporterClass);
    {
        CHostContext host(directory);
        directory->SetContext(&host);
        supplier->SetContext(&host);
        out.answers.push_back(static_cast<U32>(supplier->RegisterLazySupporter()));
        out.answers.push_back(directory->QueryGlobalInterface(0x9004) != nullptr ? 1u : 0u);
        out.answers.push_back(directory->QueryGlobalInterface(0x9005) != nullptr ? 1u : 0u);
        supplier->UnregisterLazySupporter();
        supplier->SetContext(nullptr);
        directory->SetContext(nullptr);
    }
    supplier->Release();
    directory->Release();
    return out;
}

const char kNoFactory[] =
    "Quenfar.dll: CCommonAsynImpl::StartAsynMessage of service 0x%08x got no object factory "
    "(dorvane.dll's GetFactory(5)); its messages wait, undelivered, until a later call gets one\n";
const char kNoIntervalObject[] =
    "Quenfar.dll: CCommonAsynImpl::StartAsynMessage of service 0x%08x got no interval object "
    "from the factory (Brenlow.dll, class 0x4001002); its messages wait, undelivered, until a "
    "later call gets one\n";
const char kInitializedAgain[] = "Quenfar.dll: CThreadPool::Initialize of pool 0x%08x, which "
                                 "runs already; the call did nothing\n";
const char kNotFinalized[] = "Quenfar.dll: CThreadPool::Release of pool 0x%08x, which was "
                             "initialized and not finalized; Release stops what still runs\n";

const MisuseCase kCases[] = {
    {"deferred calls without dorvane.dll", &DeferredCallsWithoutFactory, {1, 2, 0, 1}, kNoFactory},
    {"deferred calls whose factory makes no interval object",
     &DeferredCallsWithoutIntervalObject,
     {1, 2, 1, 2, 3, 1},
     kNoIntervalObject},
    {"deferred calls with their timer", &DeferredCallsWithTimer, {1, 2, 1}, nullptr},
    {"a pool initialized three times", &PoolInitializedAgain, {1, 1, 1, 1, 0}, kInitializedAgain},
    {"a pool released while it runs", &PoolReleasedRunning, {1, 1}, kNotFinalized},
    {"a pool initialized again after Finalize", &PoolRestartedAndFinalized, {1, 1}, nullptr},
    {"a pool never initialized", &PoolNeverInitialized, {0}, nullptr},
    {"the lazy supplier without a context", &LazySupplierWithoutContext, {1, 1, 0, 0}, nullptr},
    {"the lazy supplier whose module is missing",
     &LazySupplierWhoseModuleIsMissing,
     {1, 0, 0},
     nullptr},
};

std::vector<std::string> ModuleLines(const DebugOutputCapture& capture) {
    std::vector<std::string> lines;
    for (const std::string& line : capture.Lines())
        if (line.compare(0, sizeof kPrefix - 1, kPrefix) == 0)
            lines.push_back(line);
    return lines;
}

TEST(MisuseLines, EachObjectNamesItsMisuseOnceAndAnswersAsBefore) {
    for (const MisuseCase& row : kCases) {
        SCOPED_TRACE(row.what);
        DebugOutputCapture capture;
        const Outcome outcome = row.run();
        EXPECT_EQ(outcome.answers, row.answers);
        std::vector<std::string> expected;
        if (row.line != nullptr)
            for (const void* object : outcome.objects) {
                char line[320];
                std::snprintf(line, sizeof line, row.line,
                              static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(object)));
                expected.push_back(line);
            }
        EXPECT_EQ(ModuleLines(capture), expected);
    }
}
} // namespace
