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
