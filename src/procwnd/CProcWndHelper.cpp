#include "procwnd/CProcWndHelper.h"

#include "frame/BoundaryGuard.h"
#include "frame/LoadedLibrary.h"
#include "frame/UniqueHandle.h"

#include <mbstring.h>

#include <cstring>
#include <utility>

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
} // namespace

void CProcWndHelper::EnumProcWnd(IProcWndCallBack* callBack, const char* processName) {
    Guarded("CProcWndHelper::EnumProcWnd", [&] { Search(callBack, processName); });
}

void CProcWndHelper::Search(IProcWndCallBack* callBack, const char* processName) {
    // Without a name there is nothing to match; the search is not even started.
    if (callBack == nullptr || processName == nullptr)
        return;
    target_ = processName;
    // Only the first six bytes of the target count, cut plainly.
    std::memset(targetPrefix_, 0, sizeof targetPrefix_);
    std::memcpy(targetPrefix_, target_.c_str(), target_.size() < 6 ? target_.size() : 6);

    {
        LoadedLibrary psapi = LoadPsapi();
        if (psapi) {
            getModuleBaseName_ =
                reinterpret_cast<GetModuleBaseNameProc>(
                    reinterpret_cast<void*>(psapi.Find("GetModuleBaseNameA")));
            enumProcessModules_ =
                reinterpret_cast<EnumProcessModulesProc>(
                    reinterpret_cast<void*>(psapi.Find("EnumProcessModules")));
            windows_.clear();
            searchBroken_ = false;
            ::EnumWindows(&CProcWndHelper::OnTopLevelWindow, reinterpret_cast<LPARAM>(this));
            // A list with a window missing is no answer: none is reported.
            if (searchBroken_)
                windows_.clear();
        }
        // The library goes before any window is reported.
    }
    enumProcessModules_ = nullptr;
    getModuleBaseName_ = nullptr;

    // Delivered from a list of its own, so the helper's list is already empty for the caller.
    std::vector<HWND> found(std::move(windows_));
    windows_.clear();
    for (HWND window : found)
        callBack->OnProcWnd(window);
}

BOOL CALLBACK CProcWndHelper::OnTopLevelWindow(HWND window, LPARAM self) {
    CProcWndHelper* helper = reinterpret_cast<CProcWndHelper*>(self);
    // No exception may unwind through the system's enumeration: a window that cannot be kept
    // ends the search.
    const BOOL goOn = Guarded("CProcWndHelper::OnTopLevelWindow", FALSE, [&]() -> BOOL {
        if (helper->Matches(window))
            helper->windows_.push_back(window);
        return TRUE;
    });
    if (!goOn)
        helper->searchBroken_ = true;
    return goOn;
}

bool CProcWndHelper::Matches(HWND window) const {
    // Visibility first: a hidden window costs no process handle.
    if ((::GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE) == 0)
        return false;
    char name[kPathSize] = {};
    std::memcpy(name, kUnknownProcess, sizeof kUnknownProcess);
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    UniqueHandle process(::OpenProcess(kQueryAndRead, FALSE, processId));
    if (!process || enumProcessModules_ == nullptr)
        return false;
    // The first module is the executable; room for one handle is all that is needed.
    HMODULE module = nullptr;
    DWORD needed = 0;
    if (!enumProcessModules_(process.Get(), &module, sizeof module, &needed))
        return false;
    if (getModuleBaseName_ != nullptr)
        getModuleBaseName_(process.Get(), module, name, kPathSize);
    // A double-byte character that would straddle the sixth byte is dropped whole.
    unsigned char prefix[7] = {};
    _mbsnbcpy(prefix, reinterpret_cast<const unsigned char*>(name), 6);
    return _mbsicmp(prefix, targetPrefix_) == 0;
}
