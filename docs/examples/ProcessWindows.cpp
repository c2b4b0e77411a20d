// The process window finder: the visible top-level windows of every process whose executable
// name starts with the same six characters, reported before the call returns.
#include "QuenfarModule.h"

#include <cstring>
#include <vector>

using namespace quenfar;

class WindowList : public IProcWndCallBack {
public:
    I32 OnProcWnd(HWND window) override {
        windows.push_back(window);
        return 1;
    }
    std::vector<HWND> windows;
};

// A visible window of this process, for the finder to find.
class OwnWindow {
public:
    OwnWindow()
        : handle_(CreateWindowExA(0, "STATIC", "Example", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                  200, 100, nullptr, nullptr, nullptr, nullptr)) {}
    ~OwnWindow() {
        if (handle_ != nullptr)
            DestroyWindow(handle_);
    }
    OwnWindow(const OwnWindow&) = delete;
    OwnWindow& operator=(const OwnWindow&) = delete;
    HWND Handle() const { return handle_; }

private:
    HWND handle_;
};

int main() {
    QuenfarModule module;
    IProcWndHelper* finder = module.Create<IProcWndHelper>(kProcWndHelperClass);
    if (finder == nullptr)
        return 1;

    OwnWindow own;
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const char* name = strrchr(path, '\\') != nullptr ? strrchr(path, '\\') + 1 : path;

    WindowList found;
    finder->EnumProcWnd(&found, name); // only the first six characters count
    finder->Release();

    for (HWND window : found.windows)
        if (window == own.Handle())
            return 0;
    return 1;
}
