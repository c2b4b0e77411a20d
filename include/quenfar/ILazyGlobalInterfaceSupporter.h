#pragma once
#include "quenfar/IObject.h"

#include "quenfar/detail/NamesBegin.h"

namespace quenfar {
// Creates well-known shared interfaces on demand for the interface manager.
class ILazyGlobalInterfaceSupporter : public ILogicObject {
public:
    virtual I32 RegisterLazySupporter() = 0;
    virtual void UnregisterLazySupporter() = 0;
    virtual void* GetLazyInterface(U32 interfaceId) = 0;
};

// All the supporter knows of an object a sibling module makes for it: the first operation
// after the ILogicObject prefix takes no arguments and is called once before the object is
// handed out. Its result is not used.
class ILazyCreatedInterface : public ILogicObject {
public:
    virtual I32 OnLazyCreated() = 0;
};
} // namespace quenfar

#include "quenfar/detail/NamesEnd.h"
