#include "hostkit/CDebugSettingsFile.h"

#include "hostcommon/CSiblingModules.h"
#include "win32/UniqueHandle.h"

#include <windows.h>

CDebugSettingsFile::CDebugSettingsFile() {
    config_ = CSiblingModules::HostDirectory() + "Config";
    original_ = config_ + "\\Original";
    path_ = original_ + "\\MorvexDebug.ini";
    createdConfig_ = ::CreateDirectoryA(config_.c_str(), nullptr) != 0;
    createdOriginal_ = ::CreateDirectoryA(original_.c_str(), nullptr) != 0;
    existed_ = ::GetFileAttributesA(path_.c_str()) != INVALID_FILE_ATTRIBUTES;
}

CDebugSettingsFile::~CDebugSettingsFile() {
    if (wrote_)
        Remove();
    if (createdOriginal_)
        ::RemoveDirectoryA(original_.c_str());
    if (createdConfig_)
        ::RemoveDirectoryA(config_.c_str());
}

bool CDebugSettingsFile::FolderReady() const {
    return ::GetFileAttributesA(original_.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool CDebugSettingsFile::Write(const char* listener, const char* producer) {
    std::string text = "[Quenfar.dll]\r\n";
    if (listener != nullptr)
        text += std::string("DumpUnregisteredEventListener=") + listener + "\r\n";
    if (producer != nullptr)
        text += std::string("DumpUnregisteredEventProducer=") + producer + "\r\n";
    UniqueHandle file(::CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    wrote_ = true;
    DWORD written = 0;
    return ::WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written,
                       nullptr) &&
           written == text.size();
}

void CDebugSettingsFile::Remove() {
    if (::GetFileAttributesA(path_.c_str()) != INVALID_FILE_ATTRIBUTES)
        Write("0", "0");
    ::DeleteFileA(path_.c_str());
    wrote_ = false;
}
