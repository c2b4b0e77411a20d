#pragma once
#include <windows.h>

#include <atomic>

// One place in the module's code where a Win32 call may fail and the code goes on as if it had
// not. The place's first failure writes one debugger line with the call, GetLastError() and
// the source place; later ones there write nothing, so a failure that repeats (one per thread
// started, one per timer set) cannot flood the debugger output. A place is a static made at
// compile time: no lock, no allocation, no order of initialisation to mind.
class IgnoredFailure {
public:
    constexpr IgnoredFailure(const char* call, const char* file, int line) noexcept
        : call_(call), file_(file), line_(line) {}
    IgnoredFailure(const IgnoredFailure&) = delete;
    IgnoredFailure& operator=(const IgnoredFailure&) = delete;

    // Hands succeeded back; on failure reads the error before anything can overwrite it.
    bool Check(bool succeeded) noexcept {
        if (!succeeded)
            Report(::GetLastError());
        return succeeded;
    }

    // Every place reports its next failure again, for tests that each look for the line.
    static void ReportAgainForTesting() noexcept;

private:
    void Report(DWORD error) noexcept;

    const char* const call_;
    const char* const file_;
    const int line_;
    // The round in which this place last wrote its line; 0 before its first failure.
    std::atomic<unsigned> reportedRound_{0};
};

// Evaluates succeeded, a test on the result of the Win32 call named call, and answers it; a
// false one is reported once for this place in the source.
#define QF_NOTE_FAILURE(call, succeeded)                                                           \
    ([&]() noexcept -> bool {                                                                      \
        static IgnoredFailure place(call, __FILE__, __LINE__);                                     \
        return place.Check(succeeded);                                                             \
    }())
