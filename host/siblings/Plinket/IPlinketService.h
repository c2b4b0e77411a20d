#pragma once
#include "quenfar/IObject.h"

const U32 kPlinketServiceClass = 0xA005;

// Class 0xA005 of Plinket.dll. Start is the first operation after the ILogicObject prefix, the
// one a lazy supplier calls once before handing the object out.
class IPlinketService : public ILogicObject {
public:
    virtual I32 Start() = 0;
    // How often Start ran on this object.
    virtual U32 GetStartCount() = 0;
    // Objects of this class alive in the module.
    virtual U32 GetLiveCount() = 0;
};
