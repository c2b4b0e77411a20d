#include "threadpool/ModuleReference.h"

#include "frame/IgnoredFailure.h"

namespace {
const char kAnchor = 0;
} // namespace

HMODULE ModuleReference::Take() noexcept {
    HMODULE self = nullptr;
    // Without it a thread left running keeps no module loaded: it is written.
    QF_NOTE_FAILURE("GetModuleHandleExA",
                    ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, &kAnchor, &self) !=
                        FALSE);
    return self;
}

void ModuleReference::GiveBack(HMODULE module) noexcept {
    if (module != nullptr)
        ::FreeLibrary(module);
}

void ModuleReference::EndThread(HMODULE module, DWORD exitCode) noexcept {
    if (module != nullptr)
        ::FreeLibraryAndExitThread(module, exitCode);
    ::ExitThread(exitCode);
}
