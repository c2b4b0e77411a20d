#pragma once
#include <windows.h>

// Owns one window made by CreateWindowExA and destroys it once.
class UniqueWindow {
public:
    UniqueWindow() = default;
    explicit UniqueWindow(HWND window) : window_(window) {}
    ~UniqueWindow() { Reset(); }
    UniqueWindow(const UniqueWindow&) = delete;
    UniqueWindow& operator=(const UniqueWindow&) = delete;
    UniqueWindow(UniqueWindow&& other) noexcept : window_(other.window_) {
        other.window_ = nullptr;
    }
    UniqueWindow& operator=(UniqueWindow&& other) noexcept {
        if (this != &other) {
            Reset();
            window_ = other.window_;
            other.window_ = nullptr;
        }
        return *this;
    }

    HWND Get() const { return window_; }
    explicit operator bool() const { return window_ != nullptr; }

    void Reset() {
        if (window_ != nullptr)
            ::DestroyWindow(window_);
        window_ = nullptr;
    }

    // A plain top-level window of a class registered once per process.
    static UniqueWindow Create(const char* title, bool visible) {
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
        return UniqueWindow(::CreateWindowExA(0, kClass, title, style, 0, 0, 200, 100, nullptr,
                                              nullptr, ::GetModuleHandleA(nullptr), nullptr));
    }

private:
    HWND window_ = nullptr;
};
