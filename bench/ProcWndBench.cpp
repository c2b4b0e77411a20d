// One EnumProcWnd over 50 visible windows in 5 processes, beside the same search written bare
// against a process-status library that stays loaded.
#include "BenchHarness.h"
#include "BenchModule.h"
#include "support/FixtureProcesses.h"
#include "win32/LoadedLibrary.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
const int kProcesses = 5;
const int kWindowsEach = 10;
const char kTarget[] = "qfbench";

class Counter : public IProcWndCallBack {
public:
    I32 OnProcWnd(HWND) override { return ++count, 1; }
    int count = 0;
};

typedef BOOL(WINAPI* EnumProcessModulesProc)(HANDLE, HMODULE*, DWORD, DWORD*);
typedef DWORD(WINAPI* GetModuleBaseNameProc)(HANDLE, HMODULE, char*, DWORD);

struct BareSearch {
    EnumProcessModulesProc enumModules;
    GetModuleBaseNameProc baseName;
    std::vector<HWND> found;
};

BOOL CALLBACK BareWindow(HWND window, LPARAM arg) {
    BareSearch& search = *reinterpret_cast<BareSearch*>(arg);
    if ((::GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE) == 0)
        return TRUE;
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    UniqueHandle process(
        ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
    if (!process)
        return TRUE;
    HMODULE module = nullptr;
    DWORD needed = 0;
    char name[260] = "UnknownProcess";
    if (!search.enumModules(process.Get(), &module, sizeof module, &needed))
        return TRUE;
    search.baseName(process.Get(), module, name, sizeof name);
    if (_strnicmp(name, kTarget, 6) == 0)
        search.found.push_back(window);
    return TRUE;
}

void Run(BenchReport& report) {
    FixtureProcesses copies;
    for (int i = 0; i < kProcesses; ++i) {
        const std::string failure =
            copies.Start({std::string(kTarget) + std::to_string(i + 1) + ".exe", kWindowsEach, 0});
        if (!failure.empty()) {
            report.Note("EnumProcWnd, 50 windows in 5 processes", "no fixture: " + failure);
            return;
        }
    }
    BenchModule module;
    auto* helper = module.CreateAs<IProcWndHelper>(quenfar::kProcWndHelperClass);
    if (helper == nullptr) {
        report.Note("EnumProcWnd, 50 windows in 5 processes", "not built");
        return;
    }
    const int repeats = 15;
    double floor = 0;
    size_t floorFound = 0;
    {
        char path[MAX_PATH] = {};
        ::GetSystemDirectoryA(path, MAX_PATH);
        LoadedLibrary psapi((std::string(path) + "\\Psapi.Dll").c_str());
        BareSearch search{psapi.FindAs<EnumProcessModulesProc>("EnumProcessModules"),
                          psapi.FindAs<GetModuleBaseNameProc>("GetModuleBaseNameA"),
                          {}};
        floor = BenchBestNsPerOp(repeats, 1, [&] {
            search.found.clear();
            ::EnumWindows(&BareWindow, reinterpret_cast<LPARAM>(&search));
        });
        floorFound = search.found.size();
    }
    // The library is gone again, so each call below pays its own load, as in the client.
    Counter counter;
    const double ours = BenchBestNsPerOp(repeats, 1, [&] {
        counter.count = 0;
        helper->EnumProcWnd(&counter, kTarget);
    });
    helper->Release();
    report.Cost("EnumProcWnd, 50 windows in 5 processes", ours / 1000.0, floor / 1000.0, "us/call",
                1.3);
    if (counter.count != kProcesses * kWindowsEach || floorFound != size_t(counter.count))
        report.Note("  windows found", std::to_string(counter.count) + " by EnumProcWnd, " +
                                           std::to_string(floorFound) + " by the bare loop");
}
BenchRegistrar bench({60, "process windows", &Run});
} // namespace
