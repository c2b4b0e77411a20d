#include "threadpool/CThreadPoolDefaultLogOutput.h"

#include <windows.h>

void CThreadPoolDefaultLogOutput::Output(const char* line) {
    ::OutputDebugStringA(line);
}
