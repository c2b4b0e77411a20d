// A stand-in for another program of the hall: opens visible and hidden top-level windows,
// says so through a named event and lives until its parent goes (or is told to end).
//   wndfixture.exe READY_EVENT PARENT_PID VISIBLE HIDDEN
// By hand: READY_EVENT "-" signals nothing and PARENT_PID 0 lives for the two minutes alone.
#include "support/TestWindow.h"
#include "win32/MessagePump.h"
#include "win32/UniqueHandle.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 5)
        return 2;
    const DWORD parentId = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10));
    const int visible = std::atoi(argv[3]);
    const int hidden = std::atoi(argv[4]);
    const bool byHand = std::strcmp(argv[1], "-") == 0 || parentId == 0;
    UniqueHandle parent(parentId != 0 ? ::OpenProcess(SYNCHRONIZE, FALSE, parentId)
                                      : ::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    UniqueHandle ready(std::strcmp(argv[1], "-") != 0
                           ? ::OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[1])
                           : nullptr);
    if (!parent || (!ready && !byHand))
        return 3;

    std::vector<UniqueWindow> windows;
    char title[64];
    for (int i = 0; i < visible + hidden; ++i) {
        const bool shown = i < visible;
        std::snprintf(title, sizeof title, "fixture %s %d", shown ? "visible" : "hidden", i);
        windows.push_back(CreateTestWindow(title, shown));
        if (!windows.back())
            return 4;
    }
    if (ready)
        ::SetEvent(ready.Get());

    // Never outlives the test that started it, even when that test dies without cleaning up.
    const DWORD deadline = ::GetTickCount() + 120000;
    HANDLE waitOn = parent.Get();
    for (;;) {
        const DWORD now = ::GetTickCount();
        if (static_cast<LONG>(deadline - now) <= 0)
            return 5;
        const DWORD result =
            ::MsgWaitForMultipleObjects(1, &waitOn, FALSE, deadline - now, QS_ALLINPUT);
        if (result != WAIT_OBJECT_0 + 1)
            return 0;
        PumpPendingMessages();
    }
}
