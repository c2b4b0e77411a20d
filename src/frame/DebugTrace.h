#pragma once
#include "frame/Compiler.h"

// Module-wide diagnostics to the debugger output: no prefix, no level, no end-of-line added.
void DebugTrace(const char* format, ...) QF_PRINTF(1, 2);
