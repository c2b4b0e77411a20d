// The shortcut manager takes every call and does nothing with it.
#include "../CHallHost.h"
#include "../HallSection.h"

#include <cstdio>

namespace {
// Holds two managers at once, so that one can be released while the other is still in use.
void Run(CHallHost& host) {
    auto* first = static_cast<IShortCutManager*>(host.CreateObject(quenfar::kShortCutManagerClass));
    auto* second =
        static_cast<IShortCutManager*>(host.CreateObject(quenfar::kShortCutManagerClass));
    if (first == nullptr || second == nullptr) {
        printf("  no shortcut manager\n");
        return;
    }
    first->SetContext(&host.Context());
    first->ShortCutOp1(1, 2);
    first->ShortCutOp2(3);
    // The arguments range from 0 to all 32 bits set, and no result is looked at.
    first->ShortCutOp3(0xffffffff, 0);
    first->ShortCutOp4(7, 8);
    printf("  two managers at %p and %p; four operations called, nothing happened\n",
           static_cast<void*>(first), static_cast<void*>(second));
    first->Release();
    // This call comes after the first manager's release on purpose: it would fail if the two
    // shared their lifetime.
    second->ShortCutOp2(42);
    printf("  the second still answers after the first is released: class 0x%08x\n",
           second->GetClassID());
    // The class ID is read above, while the second manager is still held.
    second->Release();
}
HallRegistrar section({20, "Shortcut manager", &Run});
} // namespace
