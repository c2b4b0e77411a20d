#pragma once
#include "win32/UniqueHandle.h"

#include <windows.h>

// A manual-reset event, unsignalled at first; waits always carry a time-out.
class ManualEvent {
public:
    ManualEvent() : event_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    void Set() const { ::SetEvent(event_.Get()); }
    void Clear() const { ::ResetEvent(event_.Get()); }
    bool Wait(DWORD ms) const { return ::WaitForSingleObject(event_.Get(), ms) == WAIT_OBJECT_0; }
    HANDLE Get() const { return event_.Get(); }
    // Whether CreateEventA gave a handle; without one every wait fails at once.
    bool IsOpen() const { return static_cast<bool>(event_); }

private:
    UniqueHandle event_;
};
