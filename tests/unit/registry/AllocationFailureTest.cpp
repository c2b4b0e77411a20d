// Both registries when memory runs out inside a registration: the operation answers its
// failure result, one debugger line names it, and the tables are as they were. The module's
// code is linked into this executable, so the allocation seam reaches it.
#include "hostkit/DebugOutputCapture.h"
#include "registry/CGlobalEventManager.h"
#include "registry/CGlobalInterfaceManager.h"
#include "support/AllocationFaults.h"
#include "support/RecordingProducer.h"
#include "support/ReleasedPtr.h"
#include "win32/UniqueHandle.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {
std::vector<std::string> EscapeLine(const char* operation) {
    return {std::string("Quenfar.dll: ") + operation + " stopped by an exception\n"};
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

TEST(AllocationFailure, RegisterGlobalInterfaceKeepsTheTableAndGivesTheMutexBack) {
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

        // Another thread gets in: the mutex was given back on the way out.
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
} // namespace
