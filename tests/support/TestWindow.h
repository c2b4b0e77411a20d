#pragma once
#include "win32/UniqueWindow.h"

#include <windows.h>

// A plain top-level window of a class registered once per process.
inline UniqueWindow CreateTestWindow(const char* title, bool visible) {
    static const char* const kClass = "QfProcWndTestWindow";
    static const ATOM atom = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ::DefWindowProcA;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = kClass;
        return ::RegisterClassA(&wc);
    }();
    (void)atom;
    const DWORD style = WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0);
    return UniqueWindow(::CreateWindowExA(0, kClass, title, style, 0, 0, 200, 100, nullptr, nullptr,
                                          ::GetModuleHandleA(nullptr), nullptr));
}
