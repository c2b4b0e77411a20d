#pragma once
#include "win32/LoadedLibrary.h"

// A reference to this module for a stretch of code that may leave a thread running the
// module's code unwatched: given back at the end unless kept, and kept, it keeps the module
// loaded until the process ends. Taking one needs the loader's lock, which a new thread's start
// holds while it waits for a heap; once the module is kept for good, later ones take nothing.
class ModuleHold {
public:
    ModuleHold() noexcept;
    ModuleHold(const ModuleHold&) = delete;
    ModuleHold& operator=(const ModuleHold&) = delete;

    void Keep() noexcept;

private:
    UniqueResource<LoadedModuleTraits> module_;
};
