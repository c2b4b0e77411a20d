// The pool's Win32 calls whose failure it goes on past: each failure is written to the debugger
// output once for its place in the source, and the pool works as before.
#include "ThreadPoolTestKit.h"
#include "frame/IgnoredFailure.h"
#include "hostkit/DebugOutputCapture.h"

#include <string>
#include <vector>

namespace {
// Win32 failures the pool goes on past: ctest -R ThreadPoolIgnoredFailure.
class ThreadPoolIgnoredFailure : public ThreadPoolTest {};

// The module's own lines about a failed call, without the source line's number.
std::vector<std::string> FailureReports(const DebugOutputCapture& capture, const char* call) {
    const std::string start = std::string("Quenfar.dll: ") + call + " failed with error ";
    std::vector<std::string> reports;
    for (const std::string& line : capture.Lines())
        if (line.compare(0, start.size(), start) == 0)
            reports.push_back(line);
    return reports;
}

// "at FILE:LINE;" of a report, its place in the source.
std::string Place(const std::string& report) {
    const size_t at = report.find(" at ");
    const size_t end = report.find(';', at);
    return at == std::string::npos || end == std::string::npos
               ? std::string()
               : report.substr(at + 4, end - at - 4);
}

// Whether a report names this call, error and file.
bool Names(const std::string& report, const char* call, DWORD error, const char* file) {
    const std::string start = std::string("Quenfar.dll: ") + call + " failed with error " +
                              std::to_string(error) + " at " + file + ":";
    return report.compare(0, start.size(), start) == 0;
}

TEST_F(ThreadPoolIgnoredFailure, FailedTimerAndThreadStartsAreWrittenOncePerPlace) {
    IgnoredFailure::ReportAgainForTesting();
    PoolFaults::setTimerFails = true;
    PoolFaults::resumeThreadFails = true;
    DebugOutputCapture capture;
    // The manager's start, two workers' starts and the window's timer, all failing.
    StartPool();
    // A second pool fails at the same places again.
    {
        RecordingThreadLog otherLog;
        CThreadPool* other = new CThreadPool(PoolFaults::Api());
        ASSERT_EQ(other->Initialize(&otherLog), 1);
        EXPECT_TRUE(Pump([&] { return other->ThreadCountForTesting() == 2; }, 3000));
        other->Finalize();
        EXPECT_TRUE(FlushPosted());
        other->Release();
    }

    const std::vector<std::string> timers = FailureReports(capture, "SetTimer");
    ASSERT_EQ(timers.size(), 1u) << "one place sets the timer of a new window";
    EXPECT_TRUE(Names(timers[0], "SetTimer", ERROR_NOT_ENOUGH_QUOTA, "CCompletionWindow.cpp"))
        << timers[0];
    const std::vector<std::string> starts = FailureReports(capture, "ResumeThread");
    ASSERT_EQ(starts.size(), 2u) << "the manager's start and the workers' are two places";
    for (const std::string& report : starts)
        EXPECT_TRUE(Names(report, "ResumeThread", ERROR_ACCESS_DENIED, "CThreadPool.cpp"))
            << report;
    EXPECT_NE(Place(starts[0]), Place(starts[1]));

    // The pool goes on as if the calls had answered success.
    RecordingCallBack callback;
    TestJob job(stats);
    pool->AddJob(&job, 0, 0, &callback);
    ASSERT_TRUE(Pump([&] { return callback.Count(CallEvent::End) == 1; }));
}
} // namespace
