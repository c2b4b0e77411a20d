#include "lazy/CLazyGlobalInterfaceSupporter.h"

#include "frame/BoundaryGuard.h"
#include "quenfar/ClassIds.h"
#include "quenfar/IGlobalInterfaceManager.h"

namespace {
struct LazyRow {
    U32 interfaceId;
    const char* module; // passed to the host byte for byte, subfolder and backslash included
    U32 classId;
};

const LazyRow kLazyTable[] = {
    {0x7004, "Oskary\\Feltany.dll", 0x1C026}, {0x9004, "Wendrel.dll", 0x9101},
    {0x60001, "Wendrel.dll", 0x9012},         {0x60002, "Wendrel.dll", 0x900D},
    {0x70006, "Hobrath.dll", 0x3035},         {0x70007, "Oskary\\Feltany.dll", 0x800D},
    {0x7000A, "Wendrel.dll", 0x9050},         {0x7000B, "Hobrath.dll", 0x3022},
    {0x7000F, "Plinket.dll", 0xA005},
};

const LazyRow* FindRow(U32 interfaceId) {
    for (const LazyRow& row : kLazyTable)
        if (row.interfaceId == interfaceId)
            return &row;
    return nullptr;
}
} // namespace

U32 CLazyGlobalInterfaceSupporter::GetClassID() {
    return quenfar::kLazyGlobalInterfaceSupporterClass;
}

I32 CLazyGlobalInterfaceSupporter::RegisterLazySupporter() {
    return Guarded("CLazyGlobalInterfaceSupporter::RegisterLazySupporter", I32(0), [this] {
        IGlobalInterfaceManager* manager = nullptr;
        if (QueryInterfaceManager(manager))
            manager->SetLazySupporter(this);
        return I32(1);
    });
}

void CLazyGlobalInterfaceSupporter::UnregisterLazySupporter() {
    Guarded("CLazyGlobalInterfaceSupporter::UnregisterLazySupporter", [this] {
        // Unhooks whatever supporter the manager holds; the client unhooks before it releases
        // us.
        IGlobalInterfaceManager* manager = nullptr;
        if (QueryInterfaceManager(manager))
            manager->SetLazySupporter(nullptr);
    });
}

void* CLazyGlobalInterfaceSupporter::GetLazyInterface(U32 interfaceId) {
    return Guarded("CLazyGlobalInterfaceSupporter::GetLazyInterface", static_cast<void*>(nullptr),
                   [&]() -> void* {
                       const LazyRow* row = FindRow(interfaceId);
                       if (row == nullptr)
                           return nullptr;
                       ILogicObject* object = nullptr;
                       if (!CreateHostObject(row->module, row->classId, object))
                           return nullptr;
                       // The object is the caller's from here on: the manager keeps it under
                       // its ID.
                       static_cast<ILazyCreatedInterface*>(object)->OnLazyCreated();
                       return static_cast<void*>(object);
                   });
}
