#pragma once
#include "win32/CriticalSection.h"

#include <string>
#include <vector>

// Captures OutputDebugStringA lines of this process while it lives (any thread), by seeing the
// debugger-print exception first with a vectored handler.
class DebugOutputCapture {
public:
    DebugOutputCapture();
    ~DebugOutputCapture();
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

    std::vector<std::string> Lines() const;
    void Clear();

private:
    static long __stdcall OnException(struct _EXCEPTION_POINTERS* info);

    void* handler_ = nullptr;
    mutable CriticalSection lock_;
    std::vector<std::string> lines_;
};
