#pragma once
#include "quenfar/HostInterfaces.h"

// The class of the interval object the asynchronous service asks the factory for.
struct IntervalClassDescriptor {
    const char* module;
    U32 classId;
};
extern const IntervalClassDescriptor g_intervalClass;

// The factory of dorvane.dll; cached once it answers non-null, never released.
IObjectFactory* GetObjectFactory();

// The log service of Brenlow.dll, looked up afresh on every use.
ILogService* GetLogService();

// Hands an object back to the factory that made it; 1 when the call was made.
I32 ReleaseFactoryObject(ILogicObject* object);
