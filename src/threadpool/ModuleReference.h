#pragma once
#include <windows.h>

// A reference to this module that each pool thread holds from before its start to its very
// end, so that a thread Finalize gave up on still finds its code when its job returns after
// the client has freed the module. The thread's creator takes it, while taking the loader's
// lock is harmless there; nothing at Finalize does.
class ModuleReference {
public:
    // Null when none could be taken: the thread then simply returns at its end.
    static HMODULE Take() noexcept;
    // For a thread that never started.
    static void GiveBack(HMODULE module) noexcept;
    // The calling thread's end: gives the reference back and ends the thread, without coming
    // back to code the reference may have been keeping mapped.
    [[noreturn]] static void EndThread(HMODULE module, DWORD exitCode) noexcept;
};
