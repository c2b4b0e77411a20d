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
};
