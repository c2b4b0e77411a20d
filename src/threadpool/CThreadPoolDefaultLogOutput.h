#pragma once
#include "quenfar/IThreadPool.h"

// The pool's lines to the debugger output, unchanged (each already ends with "\n").
class CThreadPoolDefaultLogOutput : public IThreadLog {
public:
    void Output(const char* line) override;
};
