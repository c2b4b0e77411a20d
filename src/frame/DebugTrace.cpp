#include "frame/DebugTrace.h"

#include "frame/BoundedFormat.h"

#include <windows.h>

namespace {
void DebugTraceV(const char* format, va_list args) {
    char line[1024];
    FormatBounded(line, sizeof line, format, args);
    ::OutputDebugStringA(line);
}
} // namespace

void DebugTrace(const char* format, ...) {
    va_list args;
    va_start(args, format);
    DebugTraceV(format, args);
    va_end(args);
}

void DebugTraceOnce(bool& written, const char* format, ...) {
    if (written)
        return;
    written = true;
    va_list args;
    va_start(args, format);
    DebugTraceV(format, args);
    va_end(args);
}
