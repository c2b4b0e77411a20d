// A Win32 failure the code goes on past: one debugger line per place in the source, however
// often and on however many threads it fails there.
#include "frame/IgnoredFailure.h"
#include "hostkit/DebugOutputCapture.h"
#include "win32/ManualEvent.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

namespace {
const int kFirstPlace = __LINE__ + 4;
// Two places in the source, each failing with the error given when succeeded is false.
bool FirstPlace(bool succeeded, DWORD error) {
    ::SetLastError(error);
    return QF_NOTE_FAILURE("FirstCall", succeeded);
}
const int kSecondPlace = __LINE__ + 3;
bool SecondPlace(bool succeeded, DWORD error) {
    ::SetLastError(error);
    return QF_NOTE_FAILURE("SecondCall", succeeded);
}

std::string Line(const char* call, DWORD error, int line) {
    return "Quenfar.dll: " + std::string(call) + " failed with error " + std::to_string(error) +
           " at IgnoredFailureTest.cpp:" + std::to_string(line) +
           "; later failures there are not written\n";
}

TEST(IgnoredFailure, EachPlaceWritesItsFirstFailureOnly) {
    IgnoredFailure::ReportAgainForTesting();
    DebugOutputCapture capture;
    EXPECT_TRUE(FirstPlace(true, 0));
    EXPECT_TRUE(capture.Lines().empty()) << "a success is not written";
    EXPECT_FALSE(FirstPlace(false, ERROR_ACCESS_DENIED));
    EXPECT_FALSE(FirstPlace(false, ERROR_INVALID_HANDLE));
    EXPECT_TRUE(FirstPlace(true, 0));
    EXPECT_FALSE(SecondPlace(false, ERROR_INVALID_HANDLE));
    for (int i = 0; i < 100; ++i) {
        FirstPlace(false, ERROR_ACCESS_DENIED);
        SecondPlace(false, ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(capture.Lines(),
              (std::vector<std::string>{Line("FirstCall", ERROR_ACCESS_DENIED, kFirstPlace),
                                        Line("SecondCall", ERROR_INVALID_HANDLE, kSecondPlace)}));

    // A test that looks for the line again finds it again.
    capture.Clear();
    IgnoredFailure::ReportAgainForTesting();
    FirstPlace(false, ERROR_NOT_ENOUGH_MEMORY);
    FirstPlace(false, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(capture.Lines(),
              (std::vector<std::string>{Line("FirstCall", ERROR_NOT_ENOUGH_MEMORY, kFirstPlace)}));
}

TEST(IgnoredFailure, APlaceFailingOnManyThreadsAtOnceWritesOneLine) {
    IgnoredFailure::ReportAgainForTesting();
    DebugOutputCapture capture;
    ManualEvent go;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&go] {
            go.Wait(5000);
            for (int n = 0; n < 50; ++n)
                FirstPlace(false, ERROR_TIMEOUT);
        });
    go.Set();
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(capture.Lines(),
              (std::vector<std::string>{Line("FirstCall", ERROR_TIMEOUT, kFirstPlace)}));
}
} // namespace
