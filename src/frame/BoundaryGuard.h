#pragma once
#include "frame/DebugTrace.h"

#include <exception>
#include <utility>

// Nothing may unwind into the client's code or out of a thread the module started: an
// exception that reaches the boundary becomes the operation's neutral result, and debugger
// lines name the operation and what was caught, so the client's developer sees where it
// happened and whether it was, say, memory running out or the client's own exception.

// The operation of a template that serves many classes, named after the concrete class.
struct GuardedOperation {
    const char* className;
    const char* operation;
};

// Formats on the stack only: memory running out must still be reported. The place comes by
// value: a reference would give every guarded operation a local whose address is taken, and
// with it a stack cookie to check on every call.
inline void ReportEscapedException(GuardedOperation where, const char* what) noexcept {
    const char* const owner = where.className != nullptr ? where.className : "";
    const char* const separator = where.className != nullptr ? "::" : "";
    DebugTrace("Quenfar.dll: %s%s%s stopped by an exception\n", owner, separator, where.operation);
    if (what != nullptr)
        DebugTrace("Quenfar.dll: %s%s%s caught a standard exception: %s\n", owner, separator,
                   where.operation, what);
    else
        DebugTrace("Quenfar.dll: %s%s%s caught an unknown exception\n", owner, separator,
                   where.operation);
}

template <typename Result, typename Body>
Result Guarded(const GuardedOperation& where, Result neutral, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& caught) {
        const char* const what = caught.what();
        ReportEscapedException(where, what != nullptr ? what : "");
    } catch (...) {
        ReportEscapedException(where, nullptr);
    }
    return neutral;
}

template <typename Body> void Guarded(const GuardedOperation& where, Body&& body) noexcept {
    Guarded(where, false, [&body] {
        body();
        return true;
    });
}

// An operation named in full, "CThreadPool::AddJob".
template <typename Result, typename Body>
Result Guarded(const char* operation, Result neutral, Body&& body) noexcept {
    return Guarded(GuardedOperation{nullptr, operation}, neutral, std::forward<Body>(body));
}

template <typename Body> void Guarded(const char* operation, Body&& body) noexcept {
    Guarded(GuardedOperation{nullptr, operation}, std::forward<Body>(body));
}
