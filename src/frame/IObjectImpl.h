#pragma once
#include "frame/BoundaryGuard.h"
#include "quenfar/IObject.h"

// Supplies the IObject part: version, class ID and destruction through Release.
template <U32 ID, U32 VER, typename Impl, typename Intf> class IObjectImpl : public Intf {
public:
    U32 GetVersion() override { return VER; }
    U32 GetClassID() override { return ID; }
    // The destructors call out to the client (timers, log service): nothing of theirs may
    // unwind into the caller of Release.
    void Release() override {
        Guarded("IObjectImpl::Release", [this] { delete this; });
    }

    // First virtual slot after the service interface's own operations.
    virtual ~IObjectImpl() = default;
};
