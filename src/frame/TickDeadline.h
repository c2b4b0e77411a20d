#pragma once
#include <windows.h>

// A time limit counted from when it was made, on the tick count (which wraps; the differences
// stay right).
class TickDeadline {
public:
    explicit TickDeadline(DWORD limitMs) noexcept : start_(::GetTickCount()), limitMs_(limitMs) {}
    // What is left, less reserveMs kept back for a later step; 0 once that is spent.
    DWORD Remaining(DWORD reserveMs = 0) const noexcept {
        const DWORD spent = ::GetTickCount() - start_;
        return spent >= limitMs_ || limitMs_ - spent <= reserveMs ? 0
                                                                  : limitMs_ - spent - reserveMs;
    }

private:
    const DWORD start_;
    const DWORD limitMs_;
};
