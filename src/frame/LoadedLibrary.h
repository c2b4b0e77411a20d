#pragma once
#include <windows.h>

// A module loaded by LoadLibraryA, freed once when the owner goes.
class LoadedLibrary {
public:
    LoadedLibrary() = default;
    explicit LoadedLibrary(const char* path) : module_(::LoadLibraryA(path)) {}
    ~LoadedLibrary() { Reset(); }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    LoadedLibrary(LoadedLibrary&& other) noexcept : module_(other.module_) { other.module_ = nullptr; }
    LoadedLibrary& operator=(LoadedLibrary&& other) noexcept {
        if (this != &other) {
            Reset();
            module_ = other.module_;
            other.module_ = nullptr;
        }
        return *this;
    }

    HMODULE Get() const { return module_; }
    explicit operator bool() const { return module_ != nullptr; }
    FARPROC Find(const char* name) const { return module_ ? ::GetProcAddress(module_, name) : nullptr; }

    void Reset() {
        if (module_)
            ::FreeLibrary(module_);
        module_ = nullptr;
    }

private:
    HMODULE module_ = nullptr;
};
