#pragma once
// Brenlow.dll's interval object (class 0x4001002): a repeating timer on the thread that starts
// it. The deferred-call service makes one through dorvane.dll's factory, starts it, and is
// called back on every tick from that thread's message loop.
#include <quenfar/HostInterfaces.h>

#include <windows.h>

class SampleIntervalObject : public quenfar::IIntervalObject {
public:
    quenfar::U32 GetVersion() override { return 1; }
    quenfar::U32 GetClassID() override { return quenfar::kIntervalObjectClass; }
    void Release() override { delete this; }
    void SetContext(quenfar::IHostContext*) override {}
    // Ticks every period milliseconds into sink->OnInterval until Stop; starting again
    // replaces the timer.
    quenfar::I32 Start(quenfar::U32 period, quenfar::IIntervalEvent2* sink, quenfar::U32 reserved,
                       quenfar::ICommonAsynImpl* owner) override;
    quenfar::I32 Stop() override;

    virtual ~SampleIntervalObject();

private:
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR timer, DWORD);

    quenfar::IIntervalEvent2* sink_ = nullptr;
    UINT_PTR timer_ = 0;
    quenfar::U32 ticks_ = 0;
};
