#include "SampleObjectFactory.h"

#include <windows.h>

namespace {
// The export every object-making module of the client has: the same signature as
// Quenfar.dll's CreateObject.
typedef quenfar::IObject*(__cdecl* CreateObjectProc)(quenfar::U32 classId);
} // namespace

quenfar::ILogicObject* SampleObjectFactory::CreateModuleObject(quenfar::ILogicObject*,
                                                               const char* module,
                                                               quenfar::U32 classId) {
    // Found, not loaded: the client loads its modules in its own order, before Quenfar.dll.
    HMODULE loaded = module != nullptr ? GetModuleHandleA(module) : nullptr;
    if (loaded == nullptr)
        return nullptr;
    CreateObjectProc create = reinterpret_cast<CreateObjectProc>(
        reinterpret_cast<void*>(GetProcAddress(loaded, "CreateObject")));
    return create != nullptr ? static_cast<quenfar::ILogicObject*>(create(classId)) : nullptr;
}

quenfar::I32 SampleObjectFactory::ReleaseModuleObject(quenfar::ILogicObject* object, quenfar::U32) {
    if (object == nullptr)
        return 0;
    // The object frees itself, in the module that made it.
    object->Release();
    return 1;
}
