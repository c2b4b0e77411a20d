#pragma once
// The part of the Windows SDK these clients use, declared as <windows.h> declares it: the
// MSVC target here has no SDK. Functions come from import libraries made from kernel32.def,
// user32.def and msvcrt.def beside this file.
#include <stdarg.h>
#include <stddef.h>

typedef unsigned long DWORD;
typedef int BOOL;
typedef unsigned int UINT;
typedef unsigned long ULONG_PTR;
typedef unsigned int WPARAM;
typedef long LPARAM;
typedef long LRESULT;
typedef long LONG;
typedef unsigned long ULONG;
typedef void* HANDLE;
struct HINSTANCE__;
typedef HINSTANCE__* HMODULE;
#if defined(NO_STRICT)
typedef void* HWND;
#else
struct HWND__;
typedef HWND__* HWND;
#endif

struct POINT {
    long x;
    long y;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct EXCEPTION_RECORD {
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;
    void* ExceptionAddress;
    DWORD NumberParameters;
    ULONG_PTR ExceptionInformation[15];
};

struct EXCEPTION_POINTERS {
    EXCEPTION_RECORD* ExceptionRecord;
    void* ContextRecord;
};

typedef int(__stdcall* FARPROC)();
typedef DWORD(__stdcall* LPTHREAD_START_ROUTINE)(void* parameter);
typedef LONG(__stdcall* LPTOP_LEVEL_EXCEPTION_FILTER)(EXCEPTION_POINTERS* exception);
typedef BOOL(__stdcall* WNDENUMPROC)(HWND window, LPARAM parameter);
typedef LONG(__stdcall* PVECTORED_EXCEPTION_HANDLER)(EXCEPTION_POINTERS* exception);

const BOOL FALSE = 0;
const BOOL TRUE = 1;
const DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
const DWORD EXCEPTION_NONCONTINUABLE = 0x1;
const int EXCEPTION_EXECUTE_HANDLER = 1;
const UINT PM_REMOVE = 0x1;
const DWORD QS_ALLINPUT = 0x04FF;
const DWORD WAIT_OBJECT_0 = 0;
const DWORD WS_VISIBLE = 0x10000000;
const DWORD WS_POPUP = 0x80000000;
const int GWL_STYLE = -16;

#define WINAPI __stdcall
#define WINAPIV __cdecl
#define WINBASEAPI extern "C" __declspec(dllimport)
#define WINUSERAPI extern "C" __declspec(dllimport)

WINBASEAPI HMODULE WINAPI LoadLibraryA(const char* name);
WINBASEAPI FARPROC WINAPI GetProcAddress(HMODULE module, const char* name);
WINBASEAPI void WINAPI ExitProcess(UINT exitCode);
WINBASEAPI void WINAPI RaiseException(DWORD code, DWORD flags, DWORD count,
                                      const ULONG_PTR* arguments);
WINBASEAPI DWORD WINAPI GetTickCount();
WINBASEAPI HANDLE WINAPI GetStdHandle(DWORD which);
WINBASEAPI BOOL WINAPI WriteFile(HANDLE file, const void* buffer, DWORD size, DWORD* written,
                                 void* overlapped);
WINBASEAPI HANDLE WINAPI CreateThread(void* security, ULONG_PTR stackSize,
                                      LPTHREAD_START_ROUTINE start, void* parameter, DWORD flags,
                                      DWORD* threadId);
WINBASEAPI DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD timeoutMs);
WINBASEAPI BOOL WINAPI CloseHandle(HANDLE handle);
WINBASEAPI int WINAPI lstrcmpA(const char* first, const char* second);
WINBASEAPI int WINAPI lstrlenA(const char* text);
WINBASEAPI char* WINAPI lstrcpynA(char* target, const char* source, int size);
WINBASEAPI DWORD WINAPI GetCurrentThreadId();
WINBASEAPI DWORD WINAPI GetCurrentProcessId();
WINBASEAPI DWORD WINAPI GetModuleFileNameA(HMODULE module, char* path, DWORD size);
WINBASEAPI HANDLE WINAPI CreateEventA(void* security, BOOL manualReset, BOOL initialState,
                                      const char* name);
WINBASEAPI BOOL WINAPI SetEvent(HANDLE event);
WINBASEAPI LPTOP_LEVEL_EXCEPTION_FILTER WINAPI
SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);
WINBASEAPI void* WINAPI AddVectoredExceptionHandler(ULONG first,
                                                    PVECTORED_EXCEPTION_HANDLER handler);
WINBASEAPI ULONG WINAPI RemoveVectoredExceptionHandler(void* handle);

WINUSERAPI BOOL WINAPI PeekMessageA(MSG* msg, HWND window, UINT first, UINT last, UINT remove);
WINUSERAPI BOOL WINAPI TranslateMessage(const MSG* msg);
WINUSERAPI LRESULT WINAPI DispatchMessageA(const MSG* msg);
WINUSERAPI DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                                  DWORD timeoutMs, DWORD wakeMask);
WINUSERAPI HWND WINAPI CreateWindowExA(DWORD exStyle, const char* className, const char* title,
                                       DWORD style, int x, int y, int width, int height,
                                       HWND parent, void* menu, HMODULE instance, void* parameter);
WINUSERAPI BOOL WINAPI DestroyWindow(HWND window);
WINUSERAPI BOOL WINAPI IsWindow(HWND window);
WINUSERAPI LONG WINAPI GetWindowLongA(HWND window, int index);
WINUSERAPI DWORD WINAPI GetWindowThreadProcessId(HWND window, DWORD* processId);
WINUSERAPI BOOL WINAPI EnumThreadWindows(DWORD threadId, WNDENUMPROC callback, LPARAM parameter);
WINUSERAPI int WINAPI GetClassNameA(HWND window, char* name, int size);
WINUSERAPI int WINAPIV wsprintfA(char* buffer, const char* format, ...);
WINUSERAPI int WINAPI wvsprintfA(char* buffer, const char* format, va_list arguments);

// The C runtime's heap, shared with the module (see ClientRuntime.cpp).
extern "C" __declspec(dllimport) void* __cdecl malloc(size_t size);
extern "C" __declspec(dllimport) void __cdecl free(void* block);

// Compiler intrinsics: an interlocked increment, and the code of the exception a filter looks
// at.
extern "C" long __cdecl _InterlockedIncrement(long volatile* value);
#define GetExceptionCode _exception_code
extern "C" unsigned long __cdecl _exception_code(void);
