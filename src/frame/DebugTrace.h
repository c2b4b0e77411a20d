#pragma once
#include "frame/Compiler.h"

// Module-wide diagnostics to the debugger output: no prefix, no level, no end-of-line added.
void DebugTrace(const char* format, ...) QF_PRINTF(1, 2);

// A client's misuse of one object, said once: written is that object's own flag for this kind
// of misuse, and a line goes out only the first time.
void DebugTraceOnce(bool& written, const char* format, ...) QF_PRINTF(2, 3);
