#pragma once
#include "hostcommon/CSiblingModules.h"
#include "quenfar/HostInterfaces.h"

// The client's host context: creates objects from sibling modules and answers the client's
// interface manager. Objects it made must be released before it goes (it unloads their modules).
class CHostContext : public IHostContext {
public:
    explicit CHostContext(IGlobalInterfaceManager* manager = nullptr) : manager_(manager) {}

    ILogicObject* CreateModuleObject(ILogicObject* requester, const char* module,
                                     U32 classId) override;
    IGlobalInterfaceManager* GetGlobalInterfaceManager() override { return manager_; }

    void SetGlobalInterfaceManager(IGlobalInterfaceManager* manager) { manager_ = manager; }
    CSiblingModules& Modules() { return modules_; }

private:
    IGlobalInterfaceManager* manager_;
    CSiblingModules modules_;
};
