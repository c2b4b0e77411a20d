#include "frame/DebugTrace.h"

#include "frame/BoundedFormat.h"

#include <windows.h>

void DebugTrace(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    FormatBounded(line, sizeof line, format, args);
    va_end(args);
    ::OutputDebugStringA(line);
}
