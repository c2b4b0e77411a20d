#pragma once
#include "quenfar/IObject.h"

// HWND is all this header needs of the SDK. It is declared as <windows.h> declares it, so the
// SDK may come before or after, and the client keeps its own choice of WIN32_LEAN_AND_MEAN,
// NOMINMAX and friends. Without STRICT a window handle is a plain pointer.
#if defined(NO_STRICT)
typedef void* HWND;
#else
struct HWND__;
typedef HWND__* HWND;
#endif

#include "quenfar/detail/NamesBegin.h"

namespace quenfar {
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
} // namespace quenfar

#include "quenfar/detail/NamesEnd.h"
