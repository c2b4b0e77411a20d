#pragma once
#include "quenfar/IObject.h"
#include "win32/LoadedLibrary.h"

#include <map>
#include <string>

// Sibling modules of the host, found beside its executable (relative paths such as
// "Oskary\Feltany.dll" included) and kept loaded for as long as this object lives.
class CSiblingModules {
public:
    CSiblingModules();
    CSiblingModules(const CSiblingModules&) = delete;
    CSiblingModules& operator=(const CSiblingModules&) = delete;

    // Asks the module's CreateObject for the class; null when the module or class is absent.
    ILogicObject* Create(const char* module, U32 classId);

    // The host's directory with a trailing backslash.
    const std::string& Directory() const { return directory_; }
    static std::string HostDirectory();

private:
    HMODULE Find(const std::string& module);

    std::string directory_;
    std::map<std::string, LoadedLibrary> loaded_;
};
