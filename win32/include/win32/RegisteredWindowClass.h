#pragma once
#include <windows.h>

// A window class registered under a module, unregistered once when the owner goes.
class RegisteredWindowClass {
public:
    RegisteredWindowClass() noexcept = default;
    ~RegisteredWindowClass() { Reset(); }
    RegisteredWindowClass(const RegisteredWindowClass&) = delete;
    RegisteredWindowClass& operator=(const RegisteredWindowClass&) = delete;

    // Registers the class; false when it could not be (already registered included).
    bool Register(const WNDCLASSA& windowClass) noexcept {
        Reset();
        if (::RegisterClassA(&windowClass) == 0)
            return false;
        name_ = windowClass.lpszClassName;
        instance_ = windowClass.hInstance;
        return true;
    }
    bool IsRegistered() const noexcept { return name_ != nullptr; }
    void Reset() noexcept {
        if (name_ != nullptr)
            ::UnregisterClassA(name_, instance_);
        name_ = nullptr;
        instance_ = nullptr;
    }

private:
    const char* name_ = nullptr;
    HINSTANCE instance_ = nullptr;
};
