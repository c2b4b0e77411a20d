#pragma once
#include "hostcommon/CSiblingModules.h"
#include "hostcommon/StandIns.h"
#include "win32/CriticalSection.h"

#include <vector>

// The hall's object factory: makes objects of sibling modules and takes back only its own.
class CStandInFactory : public IStandInFactory {
public:
    ILogicObject* CreateModuleObject(ILogicObject* requester, const char* module,
                                     U32 classId) override;
    I32 ReleaseModuleObject(ILogicObject* object, U32 reserved) override;

    U32 GetCreatedCount() override;
    U32 GetReleasedCount() override;
    ILogicObject* GetLastCreated() override;
    void SetFailCreate(I32 fail) override;

private:
    CriticalSection lock_;
    CSiblingModules modules_;
    std::vector<ILogicObject*> made_;
    U32 created_ = 0;
    U32 released_ = 0;
    I32 failCreate_ = 0;
};
