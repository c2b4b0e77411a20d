#pragma once
#include "frame/BoundaryGuard.h"
#include "quenfar/IObject.h"

#if defined(QF_DEAD_OBJECTS)
#include "frame/DeadObjects.h"
#endif

// Ends an object its Release let go: the release path of every class ends here. The checked
// build destroys it but keeps its storage, and points each of its tables at dead entries that
// name every later call; the shipped build deletes it.
template <typename Impl> void EndReleased(Impl* object) noexcept {
#if defined(QF_DEAD_OBJECTS)
    if constexpr (kKeepsDeadTables<Impl>) {
        KeepReleased(object);
        return;
    }
#endif
    delete object;
}

// Supplies the IObject part: version, class ID and destruction through Release. Impl names
// itself in kClassName, for the debugger lines of the operations these templates supply.
template <U32 ID, U32 VER, typename Impl, typename Intf> class IObjectImpl : public Intf {
public:
    U32 GetVersion() override { return VER; }
    U32 GetClassID() override { return ID; }
    // Guarded like every operation the client calls, and named after the concrete class
    // (Impl::kClassName). The destructors it runs must throw nothing themselves: an exception
    // leaving a destructor ends the process before any guard.
    void Release() override {
        Guarded(GuardedOperation{Impl::kClassName, "Release"},
                [this] { EndReleased(static_cast<Impl*>(this)); });
    }

    // First virtual slot after the service interface's own operations.
    virtual ~IObjectImpl() = default;
};
