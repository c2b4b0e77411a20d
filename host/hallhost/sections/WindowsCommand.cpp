// hallhost windows NAME: the visible top-level windows of the processes of one program.
#include "../CHallHost.h"
#include "../HallSection.h"
#include "win32/UniqueHandle.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {
class WindowList : public IProcWndCallBack {
public:
    I32 OnProcWnd(HWND window) override {
        windows.push_back(window);
        return 1;
    }
    std::vector<HWND> windows;
};

// The executable's base name, or "?" when the process cannot be asked.
void ExecutableOf(DWORD processId, char* name, DWORD size) {
    snprintf(name, size, "?");
    UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process)
        return;
    char path[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    if (!::QueryFullProcessImageNameA(process.Get(), 0, path, &length))
        return;
    const char* slash = strrchr(path, '\\');
    snprintf(name, size, "%s", slash != nullptr ? slash + 1 : path);
}

int Run(CHallHost& host, int argc, char** argv) {
    if (argc != 1) {
        fprintf(stderr, "usage: hallhost windows NAME\n");
        return 2;
    }
    auto* helper = static_cast<IProcWndHelper*>(host.CreateObject(quenfar::kProcWndHelperClass));
    if (helper == nullptr) {
        fprintf(stderr, "hallhost: no process window helper\n");
        return 1;
    }
    WindowList list;
    helper->EnumProcWnd(&list, argv[0]);
    helper->Release();

    printf("%-10s %8s  %-24s %s\n", "window", "process", "executable", "title");
    for (HWND window : list.windows) {
        DWORD processId = 0;
        ::GetWindowThreadProcessId(window, &processId);
        char executable[MAX_PATH];
        ExecutableOf(processId, executable, sizeof executable);
        char title[256] = {};
        ::GetWindowTextA(window, title, sizeof title);
        printf("%08lx   %8lu  %-24s %s\n",
               static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)), processId,
               executable, title);
    }
    printf("%u window(s) of processes matching \"%.6s\"\n",
           static_cast<unsigned>(list.windows.size()), argv[0]);
    return 0;
}
HallRegistrar command(HallCommand{"windows", "windows NAME    visible windows of program NAME",
                                  &Run});
} // namespace
