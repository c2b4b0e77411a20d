#pragma once
// Loads Quenfar.dll and finds its one export, CreateObject. Every object made through it must
// be released before the module goes.
#include "LoadedModule.h"

#include <quenfar/Quenfar.h>

class QuenfarModule {
public:
    QuenfarModule()
        : module_("Quenfar.dll"),
          create_(module_.Export<quenfar::CreateObjectProc>("CreateObject")) {}

    bool Loaded() const { return create_ != nullptr; }

    // A new object of the class, or null for a class the module does not know.
    template <typename T> T* Create(quenfar::U32 classId) const {
        return create_ != nullptr ? static_cast<T*>(create_(classId)) : nullptr;
    }

private:
    LoadedModule module_;
    quenfar::CreateObjectProc create_;
};
