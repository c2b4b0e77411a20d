#pragma once
#include "frame/ILogicObjectImpl.h"
#include "quenfar/ClassIds.h"
#include "quenfar/IProcWndHelper.h"

#include <windows.h>

// Finds the visible top-level windows of the processes of one program, by the first six
// characters of the executable's base name. Needs no host context; writes no log lines.
class CProcWndHelper
    : public ILogicObjectImpl<quenfar::kProcWndHelperClass, 1, CProcWndHelper, IProcWndHelper> {
public:
    static constexpr char kClassName[] = "CProcWndHelper";

    void EnumProcWnd(IProcWndCallBack* callBack, const char* processName) override;

private:
    struct Search;

    static void Run(IProcWndCallBack* callBack, const char* processName);
    static BOOL CALLBACK OnTopLevelWindow(HWND window, LPARAM search);
    static bool Matches(const Search& search, HWND window);
};
