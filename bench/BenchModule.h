#pragma once
#include "frame/LoadedLibrary.h"
#include "hostkit/CSiblingModules.h"
#include "hostkit/StandIns.h"
#include "quenfar/Quenfar.h"

// The real module and its stand-in siblings, loaded as the client loads them.
struct BenchModule {
    BenchModule()
        : brenlow((CSiblingModules::HostDirectory() + "Brenlow.dll").c_str()),
          dorvane((CSiblingModules::HostDirectory() + "dorvane.dll").c_str()),
          quenfar((CSiblingModules::HostDirectory() + "Quenfar.dll").c_str()),
          create(reinterpret_cast<CreateObjectProc>(
              reinterpret_cast<void*>(quenfar.Find("CreateObject")))) {}
    template <typename T> T* CreateAs(U32 classId) {
        return create ? static_cast<T*>(create(classId)) : nullptr;
    }
    IStandInLogService* Log() const {
        auto getLog = reinterpret_cast<GetLogProc>(reinterpret_cast<void*>(brenlow.Find("GetLog")));
        return getLog ? static_cast<IStandInLogService*>(getLog()) : nullptr;
    }

    LoadedLibrary brenlow;
    LoadedLibrary dorvane;
    LoadedLibrary quenfar;
    CreateObjectProc create;
};
