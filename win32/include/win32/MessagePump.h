#pragma once
#include <windows.h>

// Dispatches every message already waiting for this thread; answers how many there were.
inline unsigned PumpPendingMessages() {
    unsigned count = 0;
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
        ++count;
    }
    return count;
}

// Runs this thread's message loop until done() holds or the time-out passes; answers done().
// Between messages it re-checks every few milliseconds, for work other threads finish.
template <typename Done> bool PumpMessagesUntil(Done done, DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        PumpPendingMessages();
        if (done())
            return true;
        const DWORD elapsed = ::GetTickCount() - start;
        if (elapsed >= timeoutMs)
            return done();
        const DWORD left = timeoutMs - elapsed;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, left < 10 ? left : 10, QS_ALLINPUT);
    }
}

// Pumps for a while: for messages that may still be on their way when nothing can be awaited.
inline void PumpMessagesFor(DWORD ms) {
    PumpMessagesUntil([] { return false; }, ms);
}
