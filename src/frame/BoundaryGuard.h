#pragma once
#include "frame/DebugTrace.h"

// Nothing may unwind into the client's code or out of a thread the module started: an
// exception that reaches the boundary becomes the operation's neutral result, and one debugger
// line names the operation so the client's developer sees where it happened.
inline void ReportEscapedException(const char* operation) noexcept {
    DebugTrace("Quenfar.dll: %s stopped by an exception\n", operation);
}

template <typename Result, typename Body>
Result Guarded(const char* operation, Result neutral, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        ReportEscapedException(operation);
        return neutral;
    }
}

template <typename Body> void Guarded(const char* operation, Body&& body) noexcept {
    try {
        body();
    } catch (...) {
        ReportEscapedException(operation);
    }
}
