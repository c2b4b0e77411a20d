#include "frame/DebugIniPath.h"

#include <mbstring.h>
#include <windows.h>

#include <cstring>

namespace {
const char kIniRelativePath[] = "Config\\Original\\MorvexDebug.ini";
const size_t kPathBufferSize = 1024;
char g_debugIniPath[kPathBufferSize];
} // namespace

const char* GetDebugIniPath() {
    if (g_debugIniPath[0] != '\0')
        return g_debugIniPath;

    HMODULE exe = ::GetModuleHandleA(nullptr);
    if (exe == nullptr)
        return g_debugIniPath;

    const DWORD limit = (kPathBufferSize - 1) - (sizeof kIniRelativePath - 1);
    DWORD length = ::GetModuleFileNameA(exe, g_debugIniPath, limit);
    if (length == 0 || length >= limit) {
        // A failed or cut read leaves nothing cached, so the next call tries again.
        g_debugIniPath[0] = '\0';
        return g_debugIniPath;
    }

    unsigned char* path = reinterpret_cast<unsigned char*>(g_debugIniPath);
    unsigned char* slash = _mbsrchr(path, '\\');
    if (slash == nullptr)
        return g_debugIniPath;

    slash[1] = '\0';
    size_t used = strlen(g_debugIniPath);
    _mbsnbcat(path, reinterpret_cast<const unsigned char*>(kIniRelativePath),
              (kPathBufferSize - 1) - used);
    return g_debugIniPath;
}
