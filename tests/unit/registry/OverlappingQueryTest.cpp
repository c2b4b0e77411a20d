// Queries of one missing ID that overlap in time: the supplier is asked once, every caller gets
// the entry the directory keeps, and nothing else has to wait for that supplier call.
#include "hostkit/DebugOutputCapture.h"
#include "registry/CGlobalInterfaceManager.h"
#include "support/GatedSupplier.h"
#include "support/QueryThread.h"
#include "support/ReleasedPtr.h"
#include "support/TestSupplierBase.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {
typedef ReleasedPtr<CGlobalInterfaceManager> DirectoryPtr;

const U32 kSlowId = 7;
// A wait bound longer than the test's joins: a waiter that is never woken fails its join
// instead of giving up in time.
const DWORD kOutlastsTheTest = 60000;

struct MeanwhileCase {
    const char* what;
    // Done to the directory while the first query's supplier call is held.
    std::function<void(IGlobalInterfaceManager&)> meanwhile;
    bool suppliedWins; // else the entry registered meanwhile is what everyone gets
};

TEST(OverlappingQuery, FourQueriesOfOneMissingIdAskOnceAndAllGetTheKeptEntry) {
    int supplied = 0, registered = 0;
    const MeanwhileCase cases[] = {
        {"nothing meanwhile", [](IGlobalInterfaceManager&) {}, true},
        {"registered meanwhile",
         [&](IGlobalInterfaceManager& d) { d.RegisterGlobalInterface(kSlowId, &registered); },
         false},
        {"null registered meanwhile",
         [](IGlobalInterfaceManager& d) { d.RegisterGlobalInterface(kSlowId, nullptr); }, true},
    };
    for (const MeanwhileCase& row : cases) {
        SCOPED_TRACE(row.what);
        DirectoryPtr directory(CGlobalInterfaceManager::CreateForTesting(kOutlastsTheTest));
        GatedSupplier supplier(kSlowId);
        supplier.answers[kSlowId] = &supplied;
        directory->SetLazySupporter(&supplier);

        QueryThread first(*directory, kSlowId);
        ASSERT_TRUE(first.Started());
        ASSERT_TRUE(supplier.entered.Wait(5000));
        std::vector<std::unique_ptr<QueryThread>> others;
        for (int i = 0; i < 3; ++i) {
            others.emplace_back(new QueryThread(*directory, kSlowId));
            ASSERT_TRUE(others.back()->Started());
        }
        // All three are in place: waiting for the first call, or inside a supplier call of
        // their own.
        EXPECT_TRUE(WaitUntil(
            [&] { return directory->WaitersForTesting(kSlowId) == 3 || supplier.gatedCalls == 4; },
            5000));
        row.meanwhile(*directory);
        supplier.gate.Set();

        void* const kept = row.suppliedWins ? static_cast<void*>(&supplied) : &registered;
        ASSERT_TRUE(first.Join(10000));
        EXPECT_EQ(first.Result(), kept);
        for (const auto& other : others) {
            ASSERT_TRUE(other->Join(10000));
            EXPECT_EQ(other->Result(), kept);
        }
        EXPECT_EQ(supplier.gatedCalls, 1);
        EXPECT_EQ(directory->FindGlobalInterface(kSlowId), kept);
        EXPECT_EQ(directory->WaitersForTesting(kSlowId), -1);
    }
}

// Holds its first call until the gate opens, as a supplier call that an SEH exception took out
// of the directory looks to everyone else; later calls answer at once.
class FirstCallHeldSupplier : public GatedSupplier {
public:
    FirstCallHeldSupplier() : GatedSupplier(kSlowId) {}
    void* GetLazyInterface(U32) override {
        if (calls.fetch_add(1) == 0) {
            entered.Set();
            gate.Wait(20000);
            return &heldAnswer;
        }
        return &laterAnswer;
    }
    std::atomic<int> calls{0};
    int heldAnswer = 0, laterAnswer = 0;
};

std::string GaveUpLine(U32 interfaceId, DWORD asker, DWORD waitMs) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "Quenfar.dll: QueryGlobalInterface(0x%08x) had no answer from the supplier "
                  "call of thread %lu within %lu ms; asking the supplier itself\n",
                  interfaceId, static_cast<unsigned long>(asker),
                  static_cast<unsigned long>(waitMs));
    return line;
}

TEST(OverlappingQuery, AQueryThatGaveUpWaitingEndsTheCallItWaitedFor) {
    // No wait at all: the second query gives up as soon as it finds the call under way.
    DirectoryPtr directory(CGlobalInterfaceManager::CreateForTesting(0));
    FirstCallHeldSupplier supplier;
    directory->SetLazySupporter(&supplier);
    QueryThread first(*directory, kSlowId);
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(supplier.entered.Wait(5000));

    // Asks the supplier itself, says so, and retires the call it waited for.
    DebugOutputCapture capture;
    QueryThread second(*directory, kSlowId);
    ASSERT_TRUE(second.Join(10000));
    EXPECT_EQ(second.Result(), &supplier.laterAnswer);
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{GaveUpLine(kSlowId, first.Id(), 0)});
    EXPECT_EQ(directory->WaitersForTesting(kSlowId), -1);

    // The held call ends late: it finds its record gone and returns what the directory keeps.
    supplier.gate.Set();
    ASSERT_TRUE(first.Join(10000));
    EXPECT_EQ(first.Result(), &supplier.laterAnswer);
    EXPECT_EQ(directory->FindGlobalInterface(kSlowId), &supplier.laterAnswer);
    EXPECT_EQ(supplier.calls, 2);
}

DWORD WINAPI UseOtherIds(void* arg) {
    IGlobalInterfaceManager& d = *static_cast<IGlobalInterfaceManager*>(arg);
    static int registered = 0;
    bool right = d.QueryGlobalInterface(8) != nullptr;
    d.RegisterGlobalInterface(9, &registered);
    right = right && d.FindGlobalInterface(9) == &registered;
    d.UnregisterGlobalInterface(9);
    right = right && d.FindGlobalInterface(9) == nullptr;
    right = right && d.FindGlobalInterface(kSlowId) == nullptr;
    return right ? 1 : 0;
}

TEST(OverlappingQuery, WhileOneIdIsSuppliedEveryOtherOperationGoesThrough) {
    // With a query waiting for the held call, the waiter must give the lock back while it
    // sleeps; the other IDs' supplier call wakes it, and it sleeps again.
    for (const bool withWaiter : {false, true}) {
        SCOPED_TRACE(withWaiter ? "a query waits for the held call" : "no query waits");
        int slow = 0, quick = 0;
        DirectoryPtr directory(CGlobalInterfaceManager::CreateForTesting(kOutlastsTheTest));
        GatedSupplier supplier(kSlowId);
        supplier.answers[kSlowId] = &slow;
        supplier.answers[8] = &quick;
        directory->SetLazySupporter(&supplier);

        QueryThread held(*directory, kSlowId);
        ASSERT_TRUE(held.Started());
        ASSERT_TRUE(supplier.entered.Wait(5000));
        std::unique_ptr<QueryThread> waiter;
        if (withWaiter) {
            waiter.reset(new QueryThread(*directory, kSlowId));
            ASSERT_TRUE(
                WaitUntil([&] { return directory->WaitersForTesting(kSlowId) == 1; }, 5000));
        }

        UniqueHandle other(::CreateThread(nullptr, 0, &UseOtherIds, directory.get(), 0, nullptr));
        ASSERT_TRUE(other);
        // Well inside the bound a waiting query would keep: nobody waited for the held call.
        const bool finished = ::WaitForSingleObject(other.Get(), 3000) == WAIT_OBJECT_0;
        supplier.gate.Set();
        ASSERT_TRUE(finished);
        DWORD right = 0;
        ::GetExitCodeThread(other.Get(), &right);
        EXPECT_EQ(right, 1u);
        ASSERT_TRUE(held.Join(10000));
        EXPECT_EQ(held.Result(), &slow);
        if (waiter) {
            ASSERT_TRUE(waiter->Join(10000));
            EXPECT_EQ(waiter->Result(), &slow);
        }
        EXPECT_EQ(supplier.gatedCalls, 1);
    }
}

// Hands out a new object on every call. From inside its outermost call on a thread it asks the
// directory for the ID that `needs` names, as an object that needs another one at its creation
// would, and keeps what that query answered under the ID it was supplying.
class ReentrantSupplier : public TestSupplierBase {
public:
    explicit ReentrantSupplier(IGlobalInterfaceManager& directory) : directory_(directory) {}
    void* GetLazyInterface(U32 id) override {
        static thread_local int depth = 0;
        ++calls;
        void* made = &objects_[next_++ % 16];
        auto need = needs.find(id);
        if (depth == 0 && need != needs.end()) {
            ++depth;
            if (meet)
                meet(id);
            nested.at(id) = directory_.QueryGlobalInterface(need->second);
            --depth;
        }
        return made;
    }

    // Filled before the supplier is hooked in; nested holds a key for every ID of needs.
    std::map<U32, U32> needs;
    std::map<U32, void*> nested;
    // Runs before the nested query.
    std::function<void(U32)> meet;
    std::atomic<int> calls{0};

private:
    IGlobalInterfaceManager& directory_;
    int objects_[16] = {};
    std::atomic<int> next_{0};
};

TEST(OverlappingQuery, AQueryOfItsOwnIdFromInsideItsSupplierCallDoesNotWait) {
    DirectoryPtr directory(new CGlobalInterfaceManager());
    ReentrantSupplier supplier(*directory);
    supplier.needs[kSlowId] = kSlowId;
    supplier.nested[kSlowId] = nullptr;
    directory->SetLazySupporter(&supplier);

    DebugOutputCapture capture;
    void* outer = directory->QueryGlobalInterface(kSlowId);
    // A wait for itself would have run out and said so.
    EXPECT_TRUE(capture.Lines().empty());
    EXPECT_EQ(supplier.calls, 2);
    // The inner query's answer reached the table first; the outer one keeps it.
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(supplier.nested[kSlowId], outer);
    EXPECT_EQ(directory->FindGlobalInterface(kSlowId), outer);
}

// Two suppliers that need each other's IDs: the first wait to run out breaks the cycle; the
// other one may still be woken by it. Answers how long the two queries took, in ms.
DWORD CheckTwoSuppliersThatNeedEachOthersIds(CGlobalInterfaceManager* made, DWORD waitMs) {
    const U32 a = 0x20, b = 0x21;
    DirectoryPtr directory(made);
    ReentrantSupplier supplier(*directory);
    supplier.needs = {{a, b}, {b, a}};
    supplier.nested = {{a, nullptr}, {b, nullptr}};
    ManualEvent aInside, bInside;
    supplier.meet = [&](U32 id) {
        // Neither asks for the other's ID before both supplier calls are under way.
        (id == a ? aInside : bInside).Set();
        (id == a ? bInside : aInside).Wait(5000);
    };
    directory->SetLazySupporter(&supplier);

    DebugOutputCapture capture;
    const DWORD start = ::GetTickCount();
    QueryThread first(*directory, a), second(*directory, b);
    EXPECT_TRUE(first.Started() && second.Started());
    EXPECT_TRUE(first.Join(3 * waitMs + 10000));
    EXPECT_TRUE(second.Join(3 * waitMs + 10000));
    const DWORD took = ::GetTickCount() - start;

    // One line per query that gave up, and each of those asked the supplier once more.
    const std::string gaveUpOnB = GaveUpLine(b, second.Id(), waitMs),
                      gaveUpOnA = GaveUpLine(a, first.Id(), waitMs);
    const std::vector<std::string> lines = capture.Lines();
    EXPECT_GE(lines.size(), 1u);
    EXPECT_LE(lines.size(), 2u);
    for (const std::string& line : lines)
        EXPECT_TRUE(line == gaveUpOnB || line == gaveUpOnA) << line;
    if (lines.size() == 2) {
        EXPECT_NE(lines[0], lines[1]);
    }
    EXPECT_EQ(supplier.calls, 2 + static_cast<int>(lines.size()));
    // Every query, nested ones included, got what the directory keeps.
    EXPECT_NE(directory->FindGlobalInterface(a), nullptr);
    EXPECT_NE(directory->FindGlobalInterface(b), nullptr);
    EXPECT_EQ(first.Result(), directory->FindGlobalInterface(a));
    EXPECT_EQ(second.Result(), directory->FindGlobalInterface(b));
    EXPECT_EQ(supplier.nested[a], directory->FindGlobalInterface(b));
    EXPECT_EQ(supplier.nested[b], directory->FindGlobalInterface(a));
    return took;
}

TEST(OverlappingQuery, TwoSuppliersThatNeedEachOthersIdsBothAnswer) {
    CheckTwoSuppliersThatNeedEachOthersIds(CGlobalInterfaceManager::CreateForTesting(0), 0);
}

// The module's own bound on the clock: `ctest -R RealTime` runs it alone.
TEST(OverlappingQuery, RealTimeTwoSuppliersThatNeedEachOthersIdsBothAnswerWithinTheBound) {
    const DWORD waitMs = CGlobalInterfaceManager::kSupplyWaitMs;
    const DWORD took =
        CheckTwoSuppliersThatNeedEachOthersIds(new CGlobalInterfaceManager(), waitMs);
    EXPECT_GE(took + 50, waitMs);
    EXPECT_LT(took, 2 * waitMs);
}
} // namespace
