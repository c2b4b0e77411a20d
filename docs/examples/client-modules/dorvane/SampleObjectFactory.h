#pragma once
// dorvane.dll's object factory, as Quenfar.dll uses it: it makes objects of the client's
// modules by module name and class ID, and takes back what it made.
#include <quenfar/HostInterfaces.h>

class SampleObjectFactory : public quenfar::IObjectFactory {
public:
    // Any thread. The module must be loaded in the process already (Brenlow.dll for the
    // deferred-call service's interval object); its CreateObject export makes the object.
    quenfar::ILogicObject* CreateModuleObject(quenfar::ILogicObject* requester, const char* module,
                                              quenfar::U32 classId) override;
    // Called on the thread that uses the object, once the caller has stopped it.
    quenfar::I32 ReleaseModuleObject(quenfar::ILogicObject* object, quenfar::U32 reserved) override;
};
