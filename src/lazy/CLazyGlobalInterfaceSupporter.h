#pragma once
#include "frame/ILogicObjectImpl.h"
#include "quenfar/ILazyGlobalInterfaceSupporter.h"

// Knows which sibling module makes each of nine shared interfaces, and has the host make one
// when the interface manager finds nothing under its ID. Keeps nothing it makes.
class CLazyGlobalInterfaceSupporter
    : public ILogicObjectImpl<1, 1, CLazyGlobalInterfaceSupporter, ILazyGlobalInterfaceSupporter> {
public:
    static constexpr char kClassName[] = "CLazyGlobalInterfaceSupporter";

    // The template is instantiated with 1, but clients know the supporter as class 4.
    U32 GetClassID() override;

    I32 RegisterLazySupporter() override;
    void UnregisterLazySupporter() override;
    void* GetLazyInterface(U32 interfaceId) override;
};
