// The lazy supporter hooked into the hall's directory: interfaces nobody registered are made
// on first use by the sibling module that provides them.
#include "../CHallHost.h"
#include "../HallSection.h"
#include "siblings/Plinket/IPlinketService.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace {
// A query uses the interface ID alone; module and class are there for printing.
struct Row {
    U32 interfaceId;
    const char* module;
    U32 classId;
};
// What the supporter knows, repeated here only to label the output.
const Row kRows[] = {
    {0x7004, "Oskary\\Feltany.dll", 0x1C026}, {0x9004, "Wendrel.dll", 0x9101},
    {0x60001, "Wendrel.dll", 0x9012},         {0x60002, "Wendrel.dll", 0x900D},
    {0x70006, "Hobrath.dll", 0x3035},         {0x70007, "Oskary\\Feltany.dll", 0x800D},
    {0x7000A, "Wendrel.dll", 0x9050},         {0x7000B, "Hobrath.dll", 0x3022},
    {0x7000F, "Plinket.dll", 0xA005},
};

// Queries once without the supporter, hooks it in, asks for every row, and then undoes it all in
// reverse: unhook, unregister, release. The directory belongs to the host and outlives this
// section, so nothing made here may stay in it.
void Run(CHallHost& host) {
    IGlobalInterfaceManager* directory = host.Directory();
    auto* supporter = static_cast<ILazyGlobalInterfaceSupporter*>(
        host.CreateObject(quenfar::kLazyGlobalInterfaceSupporterClass));
    if (directory == nullptr || supporter == nullptr) {
        printf("  no directory or no supporter\n");
        return;
    }
    printf("  CreateObject(4) -> class %u, version %u\n", supporter->GetClassID(),
           supporter->GetVersion());
    // The context carries the hall's interface manager, so the supporter is given it before it is
    // told to register.
    supporter->SetContext(&host.Context());
    // With no supporter hooked in yet, this shows what the directory holds by itself.
    printf("  Query 0x7000F before registering -> %p\n", directory->QueryGlobalInterface(0x7000F));
    printf("  RegisterLazySupporter -> %d\n", supporter->RegisterLazySupporter());

    // Remembers each interface ID with its object, because unregistering needs the one and
    // releasing the other.
    std::vector<std::pair<U32, ILogicObject*>> made;
    for (const Row& row : kRows) {
        // The query gives a void pointer, so this cast adjusts nothing: the stored address must
        // already be that of an ILogicObject.
        auto* found = static_cast<ILogicObject*>(directory->QueryGlobalInterface(row.interfaceId));
        if (found != nullptr) {
            made.emplace_back(row.interfaceId, found);
            printf("  Query 0x%05x (%s, class 0x%x) -> %p, class 0x%x\n", row.interfaceId,
                   row.module, row.classId, static_cast<void*>(found), found->GetClassID());
        } else {
            // A missing module is reported and skipped, so the section also works with just some
            // of them installed.
            printf("  Query 0x%05x (%s, class 0x%x) -> null, %s is not installed\n",
                   row.interfaceId, row.module, row.classId, row.module);
        }
    }
    // 0x7000E lies between the rows 0x7000B and 0x7000F but has none itself.
    printf("  Query 0x7000e (no row) -> %p\n", directory->QueryGlobalInterface(0x7000E));

    // The loop has already asked for 0x7000F, so a module that is present has made its object by
    // now.
    auto* plinket = static_cast<IPlinketService*>(directory->QueryGlobalInterface(0x7000F));
    if (plinket != nullptr) {
        printf("  0x7000F is Plinket.dll's class 0x%x at %p: started %u time(s)\n",
               plinket->GetClassID(), static_cast<void*>(plinket), plinket->GetStartCount());
        // An unchanged start count after this query means that no second object was started for
        // it.
        void* again = directory->QueryGlobalInterface(0x7000F);
        printf(
            "  Query 0x7000F again -> %p (kept by the directory), started %u time(s), %u alive\n",
            again, plinket->GetStartCount(), plinket->GetLiveCount());
    }

    // Unhook before the supporter goes; what it made is the hall's to release.
    supporter->UnregisterLazySupporter();
    // All entries leave the directory before any object is released, so it does not hold a pointer
    // to a released one.
    for (const auto& entry : made)
        directory->UnregisterGlobalInterface(entry.first);
    // The supporter is unhooked and the entry is gone, so nothing is left to supply 0x7000F.
    printf("  after unhooking and unregistering: Query 0x7000F -> %p\n",
           directory->QueryGlobalInterface(0x7000F));
    // Just the objects really obtained are in the list, so no null check is needed.
    for (const auto& entry : made)
        entry.second->Release();
    supporter->Release();
}
HallRegistrar section({70, "Lazy interface supply from sibling modules", &Run});
} // namespace
