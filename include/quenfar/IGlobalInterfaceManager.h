#pragma once
#include "quenfar/IObject.h"

#include "quenfar/detail/NamesBegin.h"

namespace quenfar {
class ILazyGlobalInterfaceSupporter;

// Directory of shared interfaces by interface ID; safe to call from any thread.
class IGlobalInterfaceManager : public ILogicObject {
public:
    virtual void* QueryGlobalInterface(U32 interfaceId) = 0;
    virtual void RegisterGlobalInterface(U32 interfaceId, void* object) = 0;
    virtual void UnregisterGlobalInterface(U32 interfaceId) = 0;
    virtual void SetLazySupporter(ILazyGlobalInterfaceSupporter* supporter) = 0;
    virtual void* FindGlobalInterface(U32 interfaceId) = 0;
};
} // namespace quenfar

#include "quenfar/detail/NamesEnd.h"
