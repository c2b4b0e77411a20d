// The hall's interface directory, with a supplier of the host's own for a missing interface.
#include "../CHallHost.h"
#include "../HallSection.h"

#include <cstdio>

namespace {
// Supplies interface 0x5150 on demand and counts how often it was asked.
class DemoSupplier : public ILazyGlobalInterfaceSupporter {
public:
    U32 GetVersion() override { return 1; }
    U32 GetClassID() override { return 0; }
    // Nothing to free: the supplier is a local variable of Run and goes when Run returns.
    void Release() override {}
    void SetContext(IHostContext*) override {}
    I32 RegisterLazySupporter() override { return 1; }
    void UnregisterLazySupporter() override {}
    void* GetLazyInterface(U32 interfaceId) override {
        // Requests it cannot serve are counted as well.
        ++asked;
        printf("    supplier asked for 0x%x\n", interfaceId);
        // The address of a member serves as the interface, so it is good only as long as the
        // supplier lives.
        return interfaceId == 0x5150 ? &made : nullptr;
    }
    int asked = 0;
    int made = 0;
};

// Works on the directory the host shares with the other sections, so what is registered or hooked
// here has to be taken out again before returning.
void Run(CHallHost& host) {
    IGlobalInterfaceManager* directory = host.Directory();
    int shared = 0;
    directory->RegisterGlobalInterface(0x100, &shared);
    printf("  registered 0x100 -> %p; Find 0x100 -> %p\n", static_cast<void*>(&shared),
           directory->FindGlobalInterface(0x100));
    printf("  Query 0x5150 without a supplier -> %p\n", directory->QueryGlobalInterface(0x5150));

    DemoSupplier supplier;
    directory->SetLazySupporter(&supplier);
    void* first = directory->QueryGlobalInterface(0x5150);
    // If the directory kept the first answer, both pointers agree and the supplier's count stays
    // at 1.
    void* again = directory->QueryGlobalInterface(0x5150);
    printf("  with the supplier: Query 0x5150 -> %p, again -> %p (supplier asked %d time)\n", first,
           again, supplier.asked);
    // The supplier answers null for 0x5151, so there is no pointer to keep.
    printf("  Query 0x5151 -> %p; the supplier is asked again next time\n",
           directory->QueryGlobalInterface(0x5151));
    printf("  Find 0x5150 -> %p (kept in the directory)\n", directory->FindGlobalInterface(0x5150));
    // Unhooking comes before the last query, which would otherwise reach the supplier and be given
    // 0x5150 afresh.
    directory->SetLazySupporter(nullptr);
    // Both entries point at locals of this function and would dangle in the directory once it
    // returns.
    directory->UnregisterGlobalInterface(0x5150);
    directory->UnregisterGlobalInterface(0x100);
    printf("  after unhooking and unregistering: Query 0x5150 -> %p, Find 0x100 -> %p\n",
           directory->QueryGlobalInterface(0x5150), directory->FindGlobalInterface(0x100));
}
// Order 30 runs this before the lazy supporter's section at 70, which uses the same directory.
HallRegistrar section({30, "Interface directory with a lazy supplier", &Run});
} // namespace
