// The test programs' own main: GoogleTest's helper thread is running before the first test.
#include "win32/UniqueHandle.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

namespace {
unsigned ThreadsOfThisProcess() {
    const UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot)
        return 0;
    const DWORD self = ::GetCurrentProcessId();
    unsigned count = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot.Get(), &entry); more;
         more = ::Thread32Next(snapshot.Get(), &entry))
        if (entry.th32OwnerProcessID == self)
            ++count;
    return count;
}

// The first trace of a thread used to start GoogleTest's watcher of that thread; on the main
// thread, in a short last test, it could still be starting when the process ended, which Wine
// does not survive.
TEST(TestMain, ATraceOnTheMainThreadStartsNoThread) {
    const unsigned before = ThreadsOfThisProcess();
    ASSERT_GE(before, 2u) << "the main thread and GoogleTest's watcher of it";
    {
        SCOPED_TRACE("a trace");
    }
    EXPECT_EQ(ThreadsOfThisProcess(), before);
}
} // namespace
