// The main of every test executable: GoogleTest's, with a fault report that names the test a
// trap, an assertion or a crash stopped.
#include "hostkit/FaultReport.h"
#include "support/ThreadAttachEvent.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {
void Append(char* text, std::size_t size, const char* part) {
    const std::size_t length = std::strlen(text);
    if (length + 1 < size)
        std::strncat(text, part, size - length - 1);
}

void DescribeTest(char* text, std::size_t size) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr) {
        Append(text, size, "no test (before the first or after the last: start or exit)");
        return;
    }
    Append(text, size, "test ");
    Append(text, size, test->test_suite_name());
    Append(text, size, ".");
    Append(text, size, test->name());
}

// GoogleTest keeps each thread's SCOPED_TRACE stack in a thread-local value; on Windows the
// first one a thread needs starts a thread of GoogleTest's own that frees them when the thread
// ends, and nobody waits for it. Made for the main thread while a test ran, it could still be
// starting when the process ended. Made here and waited for, it is running before the first
// test.
void StartTraceWatcher() {
#if defined(GTEST_OS_WINDOWS) && GTEST_IS_THREADSAFE
    const ThreadAttachEvent started;
    {
        const testing::ScopedTrace first(__FILE__, __LINE__, "the main thread's first trace");
    }
    if (!started.Wait(10000))
        std::fputs("note: GoogleTest's thread watcher did not start within 10 s\n", stderr);
#endif
}
} // namespace

int main(int argc, char** argv) {
    const FaultReport report(&DescribeTest);
    testing::InitGoogleTest(&argc, argv);
    StartTraceWatcher();
    return RUN_ALL_TESTS();
}
