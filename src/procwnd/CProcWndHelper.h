#pragma once
#include "frame/ILogicObjectImpl.h"
#include "quenfar/IProcWndHelper.h"

#include <windows.h>

#include <string>
#include <vector>

// Finds the visible top-level windows of the processes of one program, by the first six
// characters of the executable's base name. Needs no host context; writes no log lines.
class CProcWndHelper : public ILogicObjectImpl<0x9034, 1, CProcWndHelper, IProcWndHelper> {
public:
    void EnumProcWnd(IProcWndCallBack* callBack, const char* processName) override;

private:
    typedef BOOL(WINAPI* EnumProcessModulesProc)(HANDLE process, HMODULE* modules, DWORD size,
                                                 DWORD* needed);
    typedef DWORD(WINAPI* GetModuleBaseNameProc)(HANDLE process, HMODULE module, char* name,
                                                 DWORD size);

    void Search(IProcWndCallBack* callBack, const char* processName);
    static BOOL CALLBACK OnTopLevelWindow(HWND window, LPARAM self);
    bool Matches(HWND window) const;

    std::vector<HWND> windows_;   // found in this call, in enumeration order; empty between calls
    std::string target_;          // the process name of the current call
    unsigned char targetPrefix_[7] = {};
    EnumProcessModulesProc enumProcessModules_ = nullptr;  // set only during a call
    GetModuleBaseNameProc getModuleBaseName_ = nullptr;    // set only during a call
    bool searchBroken_ = false; // a window of this call could not be kept
};
