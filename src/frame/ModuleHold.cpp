#include "frame/ModuleHold.h"

#include <atomic>

namespace {
std::atomic<bool> keptForGood{false};

HMODULE Reference() noexcept {
    if (keptForGood.load())
        return nullptr;
    HMODULE self = nullptr;
    ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                         reinterpret_cast<LPCSTR>(&keptForGood), &self);
    return self;
}
} // namespace

ModuleHold::ModuleHold() noexcept : module_(Reference()) {}

void ModuleHold::Keep() noexcept {
    if (module_)
        keptForGood.store(true);
    (void)module_.Detach();
}
