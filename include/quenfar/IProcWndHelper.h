#pragma once
#include "quenfar/IObject.h"

#include <windows.h>

// Implemented by the caller: receives each window the helper found.
class IProcWndCallBack {
public:
    virtual I32 OnProcWnd(HWND window) = 0;
};

// Finds the visible top-level windows of the processes of one program.
class IProcWndHelper : public ILogicObject {
public:
    // Reports, through callBack, the visible top-level windows of every process whose
    // executable's base name starts with the first six characters of processName, ignoring
    // case. The windows are reported after the search, before the call returns.
    virtual void EnumProcWnd(IProcWndCallBack* callBack, const char* processName) = 0;
};
