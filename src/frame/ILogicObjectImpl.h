#pragma once
#include "frame/IObjectImpl.h"
#include "frame/LogHelpImpl.h"
#include "quenfar/HostInterfaces.h"

// Adds the host context, its hook and two short ways into the host.
template <U32 ID, U32 VER, typename Impl, typename Intf>
class ILogicObjectImpl : public IObjectImpl<ID, VER, Impl, Intf>, public LogHelpImpl<Impl> {
public:
    void SetContext(IHostContext* context) override {
        Guarded(GuardedOperation{Impl::kClassName, "SetContext"}, [&] {
            context_ = context;
            OnContextSet();
        });
    }

    // After the destructor in the table; no class of the module overrides it today.
    virtual void OnContextSet() {}

    bool GetContext(IHostContext*& context) const {
        if (context_ == nullptr)
            return false;
        context = context_;
        return true;
    }

    bool CreateHostObject(const char* module, U32 classId, ILogicObject*& object) {
        if (context_ == nullptr)
            return false;
        ILogicObject* created = context_->CreateModuleObject(this, module, classId);
        if (created == nullptr)
            return false;
        object = created;
        return true;
    }

    bool QueryInterfaceManager(IGlobalInterfaceManager*& manager) {
        if (context_ == nullptr)
            return false;
        manager = context_->GetGlobalInterfaceManager();
        return manager != nullptr;
    }

private:
    IHostContext* context_ = nullptr;
};
