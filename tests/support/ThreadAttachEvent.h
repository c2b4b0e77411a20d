#pragma once
#include "win32/ManualEvent.h"

#include <windows.h>

// While one lives, its event is set by the first thread of the process that starts: the loader
// tells the program's image of every new thread once Wine has set that thread up and before
// the thread runs its own code. A thread that ends the process while another is still starting
// can crash under Wine: that thread's part of Wine's signal handling is not yet ready, and the
// process dies of a segmentation fault after its last line. One at a time.
class ThreadAttachEvent {
public:
    ThreadAttachEvent();
    ~ThreadAttachEvent();
    ThreadAttachEvent(const ThreadAttachEvent&) = delete;
    ThreadAttachEvent& operator=(const ThreadAttachEvent&) = delete;

    // Whether a thread started within ms.
    bool Wait(DWORD ms) const { return started_.Wait(ms); }

private:
    ManualEvent started_;
};
