/*
 * Loads modules from the host executable's directory and makes objects through their CreateObject
 * export. Create gets its handle from Find, which stores each library it loads in loaded_ and
 * answers later requests for the same name from there. The directory is worked out once, at
 * construction.
 */
#include "hostcommon/CSiblingModules.h"

#include "hostcommon/StandIns.h"

#include <windows.h>

#include <cstring>

CSiblingModules::CSiblingModules() : directory_(HostDirectory()) {}

std::string CSiblingModules::HostDirectory() {
    char path[MAX_PATH] = {};
    DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A path too long for the buffer is cut and reported with the buffer size, so a length of
    // MAX_PATH is a failure too.
    if (length == 0 || length >= MAX_PATH)
        return std::string();
    char* slash = strrchr(path, '\\');
    if (slash == nullptr)
        return std::string();
    // Cutting behind the last backslash turns C:\Hall\host.exe into C:\Hall\, ready for a module
    // name to be appended.
    slash[1] = '\0';
    return path;
}

HMODULE CSiblingModules::Find(const std::string& module) {
    // The key is the name exactly as passed, so spellings that differ in case get entries of their
    // own.
    auto it = loaded_.find(module);
    if (it != loaded_.end())
        return it->second.Get();
    // The module path is the host's own, never the caller's to steer outside its directory.
    if (module.empty() || module.find("..") != std::string::npos || module[0] == '\\' ||
        module[0] == '/' || module.find(':') != std::string::npos)
        return nullptr;
    LoadedLibrary library((directory_ + module).c_str());
    if (!library)
        return nullptr;
    // The handle is read first because the next line moves the library into the map.
    HMODULE handle = library.Get();
    loaded_.emplace(module, std::move(library));
    return handle;
}

ILogicObject* CSiblingModules::Create(const char* module, U32 classId) {
    if (module == nullptr)
        return nullptr;
    HMODULE handle = Find(module);
    if (handle == nullptr)
        return nullptr;
    auto create = reinterpret_cast<StandInCreateObjectProc>(
        reinterpret_cast<void*>(::GetProcAddress(handle, "CreateObject")));
    if (create == nullptr)
        return nullptr;
    return static_cast<ILogicObject*>(create(classId));
}
