#pragma once
#include "win32/ThreadSafety.h"

#include <windows.h>

// A Windows critical section, entered only through its scoped Lock.
class CAPABILITY("critical section") CriticalSection {
public:
    CriticalSection() noexcept { ::InitializeCriticalSection(&section_); }
    ~CriticalSection() { ::DeleteCriticalSection(&section_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    class SCOPED_CAPABILITY Lock {
    public:
        explicit Lock(CriticalSection& cs) noexcept ACQUIRE(cs) : cs_(cs) {
            ::EnterCriticalSection(&cs_.section_);
        }
        ~Lock() RELEASE() { ::LeaveCriticalSection(&cs_.section_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        CriticalSection& cs_;
    };

private:
    CRITICAL_SECTION section_;
};
