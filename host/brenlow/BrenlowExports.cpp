// Exports of the logging module: the log service and its interval object class.
#include "CStandInIntervalObject.h"
#include "CStandInLogService.h"
#include "quenfar/HostInterfaces.h"

#include <new>

extern "C" ILogService* __cdecl GetLog() {
    static CStandInLogService service;
    return &service;
}

extern "C" IObject* __cdecl CreateObject(U32 classId) {
    if (classId != quenfar::kIntervalObjectClass)
        return nullptr;
    return new (std::nothrow) CStandInIntervalObject();
}
