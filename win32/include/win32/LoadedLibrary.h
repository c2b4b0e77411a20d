#pragma once
#include "win32/UniqueResource.h"

#include <windows.h>

struct LoadedModuleTraits {
    typedef HMODULE Value;
    static HMODULE Empty() noexcept { return nullptr; }
    static bool IsValid(HMODULE module) noexcept { return module != nullptr; }
    static void Close(HMODULE module) noexcept { ::FreeLibrary(module); }
};

// A module loaded by LoadLibraryA, freed once when the owner goes.
class LoadedLibrary : public UniqueResource<LoadedModuleTraits> {
public:
    LoadedLibrary() noexcept = default;
    explicit LoadedLibrary(const char* path) noexcept
        : UniqueResource<LoadedModuleTraits>(::LoadLibraryA(path)) {}

    FARPROC Find(const char* name) const { return *this ? ::GetProcAddress(Get(), name) : nullptr; }
    // An export as the function type the caller knows it by, or null.
    template <typename Proc> Proc FindAs(const char* name) const {
        return reinterpret_cast<Proc>(reinterpret_cast<void*>(Find(name)));
    }
};
