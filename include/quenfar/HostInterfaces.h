#pragma once
// The client's components this module calls, slot by slot.
#include "quenfar/IObject.h"

#include "quenfar/detail/NamesBegin.h"

namespace quenfar {
class IGlobalInterfaceManager;
class ICommonAsynImpl;

class IHostContext {
public:
    virtual ILogicObject* CreateModuleObject(ILogicObject* requester, const char* module,
                                             U32 classId) = 0;
    virtual IGlobalInterfaceManager* GetGlobalInterfaceManager() = 0;
};

// Returned by dorvane.dll's GetFactory(5).
class IObjectFactory {
public:
    virtual ILogicObject* CreateModuleObject(ILogicObject* requester, const char* module,
                                             U32 classId) = 0;
    virtual I32 ReleaseModuleObject(ILogicObject* object, U32 reserved) = 0;
};

class ILogSwitchLevelChangeAware {
public:
    virtual void OnSwitchLevelChange(I32 level) = 0;
};

// Returned by Brenlow.dll's GetLog().
class ILogService {
public:
    virtual U32 OpenSwitch(const char* name) = 0;
    virtual I32 WriteLine(U32 handle, const char* prefix, const char* text, I32 level) = 0;
    virtual I32 AddLevelChangeAware(U32 handle, ILogSwitchLevelChangeAware* aware) = 0;
    virtual I32 RemoveLevelChangeAware(U32 handle, ILogSwitchLevelChangeAware* aware) = 0;
};

class IEvent {
public:
    virtual U32 GetEventVersion() = 0;
};

class IIntervalEvent2 : public IEvent {
public:
    virtual I32 OnInterval(U32 tick) = 0;
};

// The client's interval object, made by the factory: a repeating timer on the caller's thread.
const char kIntervalObjectModule[] = "Brenlow.dll";
const U32 kIntervalObjectClass = 0x4001002;

class IIntervalObject : public ILogicObject {
public:
    virtual I32 Start(U32 period, IIntervalEvent2* sink, U32 reserved, ICommonAsynImpl* owner) = 0;
    virtual I32 Stop() = 0;
};

typedef IObjectFactory*(__cdecl* GetFactoryProc)(I32 which);
typedef ILogService*(__cdecl* GetLogProc)();
} // namespace quenfar

#include "quenfar/detail/NamesEnd.h"
