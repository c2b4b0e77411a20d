// Brenlow.dll's exports. Quenfar.dll calls GetLog each time one of its objects opens or leaves
// a log switch, and never releases the service: it must live as long as Brenlow.dll.
// CreateObject makes the interval object for dorvane.dll's factory.
#include "SampleIntervalObject.h"
#include "SampleLogService.h"

#include <new>

extern "C" quenfar::ILogService* __cdecl GetLog() {
    static SampleLogService service;
    return &service;
}

extern "C" quenfar::IObject* __cdecl CreateObject(quenfar::U32 classId) {
    if (classId != quenfar::kIntervalObjectClass)
        return nullptr;
    return new (std::nothrow) SampleIntervalObject();
}
