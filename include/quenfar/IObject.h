#pragma once
#include "quenfar/Types.h"

#include "quenfar/detail/NamesBegin.h"

namespace quenfar {
class IHostContext;

// The prefix every service object presents. No virtual destructor: objects die through Release.
class IObject {
public:
    virtual U32 GetVersion() = 0;
    virtual U32 GetClassID() = 0;
    virtual void Release() = 0;
};

class ILogicObject : public IObject {
public:
    virtual void SetContext(IHostContext* context) = 0;
};
} // namespace quenfar

#include "quenfar/detail/NamesEnd.h"
