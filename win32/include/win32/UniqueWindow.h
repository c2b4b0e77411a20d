#pragma once
#include "win32/UniqueResource.h"

#include <windows.h>

struct WindowTraits {
    typedef HWND Value;
    static HWND Empty() noexcept { return nullptr; }
    static bool IsValid(HWND window) noexcept { return window != nullptr; }
    static void Close(HWND window) noexcept { ::DestroyWindow(window); }
};

// A window made by CreateWindowExA, destroyed once; on the thread that made it.
typedef UniqueResource<WindowTraits> UniqueWindow;
