#pragma once
#include "quenfar/IObject.h"

const U32 kFeltanyFirstClass = 0x1C026;
const U32 kFeltanySecondClass = 0x800D;

// Classes 0x1C026 and 0x800D of Oskary\Feltany.dll. Start comes first after the ILogicObject
// prefix: the operation a lazy supplier calls once before handing the object out.
class IFeltanyService : public ILogicObject {
public:
    virtual I32 Start() = 0;
    virtual U32 GetStartCount() = 0;
};
