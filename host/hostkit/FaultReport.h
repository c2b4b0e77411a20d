#pragma once
#include <cstddef>

// While one lives, a process that stops on a fault says where before it ends: an exception no
// code handled (the illegal instruction of a trap in the checked build, an access violation,
// Wine's assertion on a corrupted heap) or abort() (a failed libstdc++ assertion, whose own
// message comes first, or std::terminate). It writes "fault:" lines to stderr: what happened,
// what the process was doing, and the faulting thread's return addresses as module+offset,
// which script/symbolize turns into functions and source lines. Then the process ends with the
// exception's code (abort: 3), at once and without starting a debugger. One per process.
class FaultReport {
public:
    // Writes what the process is doing into text (at most size characters with the ending
    // zero), for the report. It runs on the faulting thread and must not allocate: the heap
    // may be what broke.
    using Describe = void (*)(char* text, std::size_t size);

    explicit FaultReport(Describe describe);
    ~FaultReport();
    FaultReport(const FaultReport&) = delete;
    FaultReport& operator=(const FaultReport&) = delete;

private:
    static long __stdcall OnFirstChance(struct _EXCEPTION_POINTERS* info);
    static long __stdcall OnUnhandledException(struct _EXCEPTION_POINTERS* info);
    static void OnAbort(int signal);

    void* previousFilter_;
    void (*previousAbort_)(int);
};
