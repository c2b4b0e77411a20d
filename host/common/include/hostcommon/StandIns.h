#pragma once
// What the stand-in client components offer tests and the demo beyond the contract slots.
// Every extra operation comes after the contract's own, as a real component's would.
#include "quenfar/HostInterfaces.h"

// Receives every line the stand-in log service writes.
class ILogLineSink {
public:
    virtual void OnLogLine(const char* switchName, const char* prefix, const char* text,
                           I32 level) = 0;
};

class IStandInLogService : public ILogService {
public:
    // Sets a switch's level (creating the switch if needed) and tells its registered helpers.
    virtual void SetSwitchLevel(const char* name, I32 level) = 0;
    virtual I32 GetSwitchLevel(const char* name) = 0;
    // Number of helpers registered on a switch.
    virtual U32 CountLevelChangeAware(const char* name) = 0;
    // Null drops lines.
    virtual void SetLineSink(ILogLineSink* sink) = 0;
};

class IStandInIntervalObject : public IIntervalObject {
public:
    // Calls the sink's OnInterval once now, as a timer tick would; 0 when not started.
    virtual I32 FireTick() = 0;
    virtual I32 IsRunning() = 0;
    virtual U32 GetPeriod() = 0;
    virtual U32 GetTickCount() = 0;
};

class IStandInFactory : public IObjectFactory {
public:
    virtual U32 GetCreatedCount() = 0;
    virtual U32 GetReleasedCount() = 0;
    // The newest object the factory made and has not yet taken back, or null.
    virtual ILogicObject* GetLastCreated() = 0;
    // While set, CreateModuleObject answers null.
    virtual void SetFailCreate(I32 fail) = 0;
};

// Exports of the stand-in modules (besides the contract's GetFactory and GetLog).
typedef IObject*(__cdecl* StandInCreateObjectProc)(U32 classId);
