#pragma once
// One module loaded for as long as the object lives.
#include <windows.h>

class LoadedModule {
public:
    explicit LoadedModule(const char* name) : module_(LoadLibraryA(name)) {}
    ~LoadedModule() {
        if (module_ != nullptr)
            FreeLibrary(module_);
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    // An export as a function pointer of type F, or null.
    template <typename F> F Export(const char* name) const {
        return module_ != nullptr
                   ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)))
                   : nullptr;
    }

private:
    HMODULE module_;
};
