#pragma once
#include "quenfar/IObject.h"

// Creates well-known shared interfaces on demand for the interface manager.
class ILazyGlobalInterfaceSupporter : public ILogicObject {
public:
    virtual I32 RegisterLazySupporter() = 0;
    virtual void UnregisterLazySupporter() = 0;
    virtual void* GetLazyInterface(U32 interfaceId) = 0;
};
