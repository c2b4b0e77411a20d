// Loads Quenfar.dll by name, as the game-hall client does, and checks it is the version the
// installed package announces.
#include <quenfar/Quenfar.h>
#include <quenfar/Version.h>

#include <windows.h>

#include <cstdio>
#include <memory>
#include <type_traits>
#include <vector>

using namespace quenfar;

namespace {
struct FreeModule {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
using Module = std::unique_ptr<std::remove_pointer_t<HMODULE>, FreeModule>;

struct ReleaseObject {
    void operator()(IObject* object) const { object->Release(); }
};

bool Fail(const char* what) {
    std::fprintf(stderr, "wrong answer: %s\n", what);
    return false;
}

bool FileVersionMatches(HMODULE module) {
    char path[MAX_PATH] = {};
    if (GetModuleFileNameA(module, path, MAX_PATH) == 0)
        return Fail("no path for the module");
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (size == 0)
        return Fail("the module has no VERSIONINFO");
    std::vector<char> info(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoA(path, 0, size, info.data()) ||
        !VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length) ||
        fixed == nullptr)
        return Fail("the module's VERSIONINFO cannot be read");
    std::printf("module version %u.%u.%u.%u\n", unsigned(HIWORD(fixed->dwFileVersionMS)),
                unsigned(LOWORD(fixed->dwFileVersionMS)), unsigned(HIWORD(fixed->dwFileVersionLS)),
                unsigned(LOWORD(fixed->dwFileVersionLS)));
    if (fixed->dwFileVersionMS != QF_PACKAGE_VERSION_MS ||
        fixed->dwFileVersionLS != QF_PACKAGE_VERSION_LS ||
        fixed->dwProductVersionMS != QF_PACKAGE_VERSION_MS ||
        fixed->dwProductVersionLS != QF_PACKAGE_VERSION_LS)
        return Fail("the module's version is not the package's");
    // The headers' version macros are the same version.
    if (fixed->dwFileVersionMS != DWORD(QUENFAR_VERSION_MAJOR * 65536 + QUENFAR_VERSION_MINOR) ||
        fixed->dwFileVersionLS != DWORD(QUENFAR_VERSION_PATCH * 65536 + QUENFAR_VERSION_TWEAK) ||
        QUENFAR_VERSION !=
            ((fixed->dwFileVersionMS >> 16) << 24 | (fixed->dwFileVersionMS & 0xFF) << 16 |
             (fixed->dwFileVersionLS >> 16) << 8 | (fixed->dwFileVersionLS & 0xFF)))
        return Fail("the headers' QUENFAR_VERSION is not the module's version");
    return true;
}

bool DirectoryAnswers(HMODULE module) {
    auto create = reinterpret_cast<CreateObjectProc>(
        reinterpret_cast<void*>(GetProcAddress(module, "CreateObject")));
    if (create == nullptr)
        return Fail("no CreateObject export");
    std::unique_ptr<IObject, ReleaseObject> object(create(kGlobalInterfaceManagerClass));
    if (object == nullptr || object->GetClassID() != kGlobalInterfaceManagerClass)
        return Fail("no interface directory from CreateObject");
    auto* directory = static_cast<IGlobalInterfaceManager*>(object.get());
    int shared = 0;
    directory->RegisterGlobalInterface(0x7003, &shared);
    if (directory->QueryGlobalInterface(0x7003) != &shared)
        return Fail("registered interface not found");
    return true;
}
} // namespace

int main() {
    // The headers alone bind nothing: the module is not there until asked for.
    if (GetModuleHandleA("Quenfar.dll") != nullptr)
        return Fail("Quenfar.dll loaded before LoadLibrary") ? 0 : 1;
    Module module(LoadLibraryA("Quenfar.dll"));
    if (module == nullptr)
        return Fail("Quenfar.dll did not load") ? 0 : 1;
    const bool version = FileVersionMatches(module.get());
    const bool directory = DirectoryAnswers(module.get());
    if (!version || !directory)
        return 1;
    std::printf("loading client: module loaded, version and directory answered\n");
    return 0;
}
