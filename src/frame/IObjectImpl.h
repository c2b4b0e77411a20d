#pragma once
#include "frame/BoundaryGuard.h"
#include "quenfar/IObject.h"

// Supplies the IObject part: version, class ID and destruction through Release.
template <U32 ID, U32 VER, typename Impl, typename Intf> class IObjectImpl : public Intf {
public:
    U32 GetVersion() override { return VER; }
    U32 GetClassID() override { return ID; }
    // Guarded like every operation the client calls. The destructors it runs must throw
    // nothing themselves: an exception leaving a destructor ends the process before any guard.
    void Release() override {
        Guarded("IObjectImpl::Release", [this] { delete this; });
    }

    // First virtual slot after the service interface's own operations.
    virtual ~IObjectImpl() = default;
};
