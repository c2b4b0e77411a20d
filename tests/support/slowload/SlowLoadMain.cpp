// A library whose loading and unloading each take a while, with the loader's lock held
// meanwhile, as a client library with real work in its DllMain.
#include <windows.h>

namespace {
const DWORD kWorkMs = 20;
} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH || reason == DLL_PROCESS_DETACH)
        ::Sleep(kWorkMs);
    return TRUE;
}
