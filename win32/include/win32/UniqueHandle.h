#pragma once
#include "win32/UniqueResource.h"

#include <windows.h>

struct KernelHandleTraits {
    typedef HANDLE Value;
    static HANDLE Empty() noexcept { return nullptr; }
    static bool IsValid(HANDLE handle) noexcept {
        return handle != nullptr && handle != INVALID_HANDLE_VALUE;
    }
    static void Close(HANDLE handle) noexcept { ::CloseHandle(handle); }
};

// A kernel handle (thread, event, semaphore, mutex, process, job), closed once.
typedef UniqueResource<KernelHandleTraits> UniqueHandle;

// A manual-reset event, unsignalled at first; waits always carry a time-out.
class ManualEvent {
public:
    ManualEvent() : event_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    void Set() const { ::SetEvent(event_.Get()); }
    void Clear() const { ::ResetEvent(event_.Get()); }
    bool Wait(DWORD ms) const { return ::WaitForSingleObject(event_.Get(), ms) == WAIT_OBJECT_0; }
    HANDLE Get() const { return event_.Get(); }

private:
    UniqueHandle event_;
};
