#include "procwnd/CProcWndHelper.h"

#include "frame/BoundaryGuard.h"
#include "frame/IgnoredFailure.h"
#include "win32/LoadedLibrary.h"
#include "win32/UniqueHandle.h"

#include <mbstring.h>

#include <cstring>
#include <vector>

namespace {
const DWORD kPathSize = 260;
const DWORD kQueryAndRead = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;
const char kUnknownProcess[] = "UnknownProcess";
const char kPsapiName[] = "\\Psapi.Dll";

// The process-status library from the system directory, never by bare name: a Psapi.Dll
// planted beside the client must not be picked up.
LoadedLibrary LoadPsapi() {
    char path[kPathSize] = {};
    const UINT length = ::GetSystemDirectoryA(path, kPathSize);
    if (length == 0 || length >= kPathSize)
        return LoadedLibrary();
    if (std::strlen(path) + sizeof kPsapiName > kPathSize)
        return LoadedLibrary();
    _mbsnbcat(reinterpret_cast<unsigned char*>(path),
              reinterpret_cast<const unsigned char*>(kPsapiName), kPathSize);
    return LoadedLibrary(path);
}

typedef BOOL(WINAPI* EnumProcessModulesProc)(HANDLE process, HMODULE* modules, DWORD size,
                                             DWORD* needed);
typedef DWORD(WINAPI* GetModuleBaseNameProc)(HANDLE process, HMODULE module, char* name,
                                             DWORD size);
} // namespace

// One call's state, on that call's stack: the enumeration reaches it through its LPARAM.
struct CProcWndHelper::Search {
    unsigned char targetPrefix[7] = {};
    EnumProcessModulesProc enumProcessModules = nullptr;
    GetModuleBaseNameProc getModuleBaseName = nullptr;
    std::vector<HWND> windows; // found so far, in enumeration order
    bool broken = false;       // a window could not be kept
};

void CProcWndHelper::EnumProcWnd(IProcWndCallBack* callBack, const char* processName) {
    Guarded("CProcWndHelper::EnumProcWnd", [&] { Run(callBack, processName); });
}

void CProcWndHelper::Run(IProcWndCallBack* callBack, const char* processName) {
    // Without a name there is nothing to match; the search is not even started.
    if (callBack == nullptr || processName == nullptr)
        return;
    Search search;
    // Only the first six bytes of the target count, cut plainly.
    const size_t length = std::strlen(processName);
    std::memcpy(search.targetPrefix, processName, length < 6 ? length : 6);

    {
        LoadedLibrary psapi = LoadPsapi();
        if (psapi) {
            search.getModuleBaseName = psapi.FindAs<GetModuleBaseNameProc>("GetModuleBaseNameA");
            search.enumProcessModules = psapi.FindAs<EnumProcessModulesProc>("EnumProcessModules");
            // A search the callback broke off answers FALSE too, and is handled below.
            QF_NOTE_FAILURE("EnumWindows",
                            ::EnumWindows(&CProcWndHelper::OnTopLevelWindow,
                                          reinterpret_cast<LPARAM>(&search)) != FALSE ||
                                search.broken);
            // A list with a window missing is no answer: none is reported.
            if (search.broken)
                search.windows.clear();
        }
        // The library goes before any window is reported.
    }
    for (HWND window : search.windows)
        callBack->OnProcWnd(window);
}

BOOL CALLBACK CProcWndHelper::OnTopLevelWindow(HWND window, LPARAM param) {
    Search& search = *reinterpret_cast<Search*>(param);
    // No exception may unwind through the system's enumeration: a window that cannot be kept
    // ends the search.
    const BOOL goOn = Guarded("CProcWndHelper::OnTopLevelWindow", FALSE, [&]() -> BOOL {
        if (Matches(search, window))
            search.windows.push_back(window);
        return TRUE;
    });
    if (!goOn)
        search.broken = true;
    return goOn;
}

bool CProcWndHelper::Matches(const Search& search, HWND window) {
    // Visibility first: a hidden window costs no process handle.
    if ((::GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE) == 0)
        return false;
    char name[kPathSize] = {};
    std::memcpy(name, kUnknownProcess, sizeof kUnknownProcess);
    DWORD processId = 0;
    // Not reported: a window that went during the search has no process, and matches nothing.
    ::GetWindowThreadProcessId(window, &processId);
    UniqueHandle process(::OpenProcess(kQueryAndRead, FALSE, processId));
    if (!process || search.enumProcessModules == nullptr)
        return false;
    // The first module is the executable; room for one handle is all that is needed.
    HMODULE module = nullptr;
    DWORD needed = 0;
    if (!search.enumProcessModules(process.Get(), &module, sizeof module, &needed))
        return false;
    if (search.getModuleBaseName != nullptr)
        search.getModuleBaseName(process.Get(), module, name, kPathSize);
    // A double-byte character that would straddle the sixth byte is dropped whole.
    unsigned char prefix[7] = {};
    _mbsnbcpy(prefix, reinterpret_cast<const unsigned char*>(name), 6);
    return _mbsicmp(prefix, search.targetPrefix) == 0;
}
