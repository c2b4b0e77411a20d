/*
 * Makes objects from modules and remembers those still outstanding in made_, so that
 * ReleaseModuleObject can refuse objects it did not hand out. The list, the counters and the
 * failure flag are guarded by lock_, which is not held while a module's CreateObject or an
 * object's Release runs.
 */
#include "CStandInFactory.h"

#include <windows.h>

#include <algorithm>

ILogicObject* CStandInFactory::CreateModuleObject(ILogicObject*, const char* module, U32 classId) {
    {
        CriticalSection::Lock lock(lock_);
        if (failCreate_ != 0)
            return nullptr;
    }
    ILogicObject* object = nullptr;
    // A module the process already has is used as loaded; others come from the host directory.
    HMODULE loaded = module != nullptr ? ::GetModuleHandleA(module) : nullptr;
    // A loaded module without a CreateObject export ends in null; the host directory is not tried
    // for it.
    if (loaded != nullptr) {
        auto create = reinterpret_cast<StandInCreateObjectProc>(
            reinterpret_cast<void*>(::GetProcAddress(loaded, "CreateObject")));
        if (create != nullptr)
            object = static_cast<ILogicObject*>(create(classId));
    } else {
        object = modules_.Create(module, classId);
    }
    // A failed creation leaves both the list and the count as they were, so made_ holds no nulls.
    if (object == nullptr)
        return nullptr;
    CriticalSection::Lock lock(lock_);
    // GetLastCreated relies on the newest being at the back: after making A, B and C and releasing
    // C, it answers B.
    made_.push_back(object);
    ++created_;
    return object;
}

I32 CStandInFactory::ReleaseModuleObject(ILogicObject* object, U32) {
    {
        CriticalSection::Lock lock(lock_);
        auto it = std::find(made_.begin(), made_.end(), object);
        // Null, a foreign object or one already given back is not in the list and answers 0
        // without being touched.
        if (it == made_.end())
            return 0;
        // The entry goes before the object is released, so a second call with the same pointer
        // finds nothing and cannot release it twice.
        made_.erase(it);
        ++released_;
    }
    object->Release();
    return 1;
}

U32 CStandInFactory::GetCreatedCount() {
    CriticalSection::Lock lock(lock_);
    return created_;
}

U32 CStandInFactory::GetReleasedCount() {
    CriticalSection::Lock lock(lock_);
    return released_;
}

ILogicObject* CStandInFactory::GetLastCreated() {
    CriticalSection::Lock lock(lock_);
    return made_.empty() ? nullptr : made_.back();
}

void CStandInFactory::SetFailCreate(I32 fail) {
    CriticalSection::Lock lock(lock_);
    failCreate_ = fail;
}
