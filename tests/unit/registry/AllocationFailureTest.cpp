// Both registries when memory runs out inside a registration: the operation answers its
// failure result, one debugger line names it, and the tables are as they were. The module's
// code is linked into this executable, so the allocation seam reaches it.
#include "hostkit/DebugOutputCapture.h"
#include "registry/CGlobalEventManager.h"
#include "registry/CGlobalInterfaceManager.h"
#include "support/AllocationFaults.h"
#include "support/GatedSupplier.h"
#include "support/QueryThread.h"
#include "support/RecordingProducer.h"
#include "support/ReleasedPtr.h"
#include "support/WaitUntil.h"
#include "win32/UniqueHandle.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {
// The guard's two lines for memory running out: the operation, then what was caught.
std::vector<std::string> EscapeLine(const char* operation) {
    const std::string named = std::string("Quenfar.dll: ") + operation;
    return {named + " stopped by an exception\n",
            named + " caught a standard exception: " + std::bad_alloc().what() + "\n"};
}

struct ListenerCase {
    const char* what;
    U32 eventId;
    std::size_t nth; // allocation of the call that fails
    bool fails;      // whether the call reaches that allocation
};

TEST(AllocationFailure, RegisterEventListenerLeavesNoListenerAndTellsNoProducer) {
    // Event 7 has a producer and a listener, so its listener set exists; event 9 has nothing.
    const ListenerCase cases[] = {
        {"listener node, producer waiting", 7, 0, true},
        {"listener set of a new event ID", 9, 0, true},
        {"listener node after a new set", 9, 1, true},
        {"beyond the call's allocations", 9, 2, false},
    };
    for (const ListenerCase& row : cases) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> calls;
        RecordingProducer producer{calls};
        ReleasedPtr<CGlobalEventManager> manager(new CGlobalEventManager());
        ASSERT_EQ(manager->RegisterEventProducer(7, &producer), 1);
        ASSERT_EQ(manager->RegisterEventListener(7, Sink(0x10), 1), 1);
        calls.clear();

        DebugOutputCapture capture;
        I32 result = -1;
        bool fired = false;
        {
            ScopedAllocationFault fault(row.nth);
            result = manager->RegisterEventListener(row.eventId, Sink(0x20), 2);
            fired = fault.Fired();
        }
        EXPECT_EQ(fired, row.fails);
        if (row.fails) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(capture.Lines(), EscapeLine("CGlobalEventManager::RegisterEventListener"));
            EXPECT_TRUE(calls.empty()) << Joined(calls);
            // The sink was not kept: it registers now, and the producer hears of it once.
            EXPECT_EQ(manager->RegisterEventListener(row.eventId, Sink(0x20), 3), 1);
            EXPECT_EQ(Joined(calls), row.eventId == 7 ? "add 0x20/3" : "");
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(capture.Lines().empty());
            EXPECT_EQ(manager->RegisterEventListener(row.eventId, Sink(0x20), 3), 0);
        }
        // What was there before is still there.
        EXPECT_EQ(manager->UnregisterEventListener(7, Sink(0x10)), 1u);
        EXPECT_EQ(manager->UnregisterEventListener(row.eventId, Sink(0x20)), 1u);
    }
}

DWORD WINAPI FindFive(void* manager) {
    return static_cast<IGlobalInterfaceManager*>(manager)->FindGlobalInterface(5) != nullptr;
}

struct DirectoryCase {
    const char* what;
    U32 interfaceId;
    bool fails;
};

TEST(DirectoryAllocationFailure, RegisterGlobalInterfaceKeepsTheTableAndGivesTheLockBack) {
    int present = 0, incoming = 0;
    const DirectoryCase cases[] = {
        {"new entry", 6, true},
        {"replaced entry, nothing to allocate", 5, false},
    };
    for (const DirectoryCase& row : cases) {
        SCOPED_TRACE(row.what);
        ReleasedPtr<CGlobalInterfaceManager> manager(new CGlobalInterfaceManager());
        manager->RegisterGlobalInterface(5, &present);

        DebugOutputCapture capture;
        bool fired = false;
        {
            ScopedAllocationFault fault(0);
            manager->RegisterGlobalInterface(row.interfaceId, &incoming);
            fired = fault.Fired();
        }
        EXPECT_EQ(fired, row.fails);
        if (row.fails) {
            EXPECT_EQ(capture.Lines(),
                      EscapeLine("CGlobalInterfaceManager::RegisterGlobalInterface"));
            EXPECT_EQ(manager->FindGlobalInterface(row.interfaceId), nullptr);
            EXPECT_EQ(manager->FindGlobalInterface(5), &present);
        } else {
            EXPECT_TRUE(capture.Lines().empty());
            EXPECT_EQ(manager->FindGlobalInterface(5), &incoming);
        }

        // Another thread gets in: the lock was given back on the way out.
        UniqueHandle other(::CreateThread(nullptr, 0, &FindFive, manager.get(), 0, nullptr));
        ASSERT_TRUE(other);
        ASSERT_EQ(::WaitForSingleObject(other.Get(), 5000), WAIT_OBJECT_0);
        DWORD found = 0;
        ::GetExitCodeThread(other.Get(), &found);
        EXPECT_EQ(found, 1u);

        manager->RegisterGlobalInterface(row.interfaceId, &incoming);
        EXPECT_EQ(manager->FindGlobalInterface(row.interfaceId), &incoming);
    }
}

// A query whose nth allocation on its own thread fails.
struct FaultedQuery {
    IGlobalInterfaceManager* manager;
    U32 interfaceId;
    std::size_t nth;
    void* result;
    bool fired;
};

DWORD WINAPI RunFaultedQuery(void* arg) {
    FaultedQuery* query = static_cast<FaultedQuery*>(arg);
    ScopedAllocationFault fault(query->nth);
    query->result = query->manager->QueryGlobalInterface(query->interfaceId);
    query->fired = fault.Fired();
    return 0;
}

struct QueryCase {
    const char* what;
    std::size_t nth;
    bool answered; // the fault comes after the supplier's answer
    bool fails;
};

TEST(DirectoryAllocationFailure, QueryGlobalInterfaceLeavesNoSupplierCallBehindAndWakesItsWaiters) {
    const U32 id = 7;
    // Longer than the test's joins: a waiter that is never woken fails its join.
    const DWORD outlastsTheTest = 60000;
    int supplied = 0;
    const QueryCase cases[] = {
        {"record of the supplier call", 0, false, true},
        {"table entry of the answer", 1, true, true},
        {"beyond the call's allocations", 2, true, false},
    };
    for (const QueryCase& row : cases) {
        SCOPED_TRACE(row.what);
        ReleasedPtr<CGlobalInterfaceManager> manager(
            CGlobalInterfaceManager::CreateForTesting(outlastsTheTest));
        GatedSupplier supplier(id);
        supplier.answers[id] = &supplied;
        manager->SetLazySupporter(&supplier);

        DebugOutputCapture capture;
        FaultedQuery first{manager.get(), id, row.nth, nullptr, false};
        UniqueHandle firstThread(::CreateThread(nullptr, 0, &RunFaultedQuery, &first, 0, nullptr));
        ASSERT_TRUE(firstThread);
        HANDLE either[] = {supplier.entered.Get(), firstThread.Get()};
        ASSERT_LT(::WaitForMultipleObjects(2, either, FALSE, 5000), WAIT_OBJECT_0 + 2);
        ASSERT_EQ(supplier.entered.Wait(0), row.answered);
        // A second query waits for the first one's supplier call while it is under way.
        std::unique_ptr<QueryThread> waiter;
        if (row.answered) {
            waiter.reset(new QueryThread(*manager, id));
            ASSERT_TRUE(WaitUntil([&] { return manager->WaitersForTesting(id) == 1; }, 5000));
        }
        supplier.gate.Set();
        ASSERT_EQ(::WaitForSingleObject(firstThread.Get(), 10000), WAIT_OBJECT_0);

        EXPECT_EQ(first.fired, row.fails);
        void* const kept = row.fails ? nullptr : &supplied;
        EXPECT_EQ(first.result, kept);
        if (waiter) {
            ASSERT_TRUE(waiter->Join(10000));
            EXPECT_EQ(waiter->Result(), kept);
        }
        // The waiter was woken, not timed out: no line of its own, and it asked nobody.
        EXPECT_EQ(capture.Lines(), row.fails
                                       ? EscapeLine("CGlobalInterfaceManager::QueryGlobalInterface")
                                       : std::vector<std::string>());
        EXPECT_EQ(supplier.gatedCalls, row.answered ? 1 : 0);
        // No record left: the next query asks the supplier at once and keeps its answer.
        EXPECT_EQ(manager->WaitersForTesting(id), -1);
        EXPECT_EQ(manager->QueryGlobalInterface(id), &supplied);
        EXPECT_EQ(supplier.gatedCalls, row.fails ? (row.answered ? 2 : 1) : 1);
    }
}
} // namespace
