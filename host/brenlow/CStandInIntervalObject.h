#pragma once
#include "hostcommon/StandIns.h"

#include <windows.h>

// A repeating timer on the thread that starts it: SetTimer there, ticks from its message loop.
class CStandInIntervalObject : public IStandInIntervalObject {
public:
    U32 GetVersion() override { return 1; }
    U32 GetClassID() override;
    void Release() override;
    void SetContext(IHostContext* context) override { context_ = context; }
    I32 Start(U32 period, IIntervalEvent2* sink, U32 reserved, ICommonAsynImpl* owner) override;
    I32 Stop() override;

    I32 FireTick() override;
    I32 IsRunning() override { return timer_ != 0 ? 1 : 0; }
    U32 GetPeriod() override { return period_; }
    U32 GetTickCount() override { return ticks_; }

    virtual ~CStandInIntervalObject();

private:
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR timer, DWORD);

    IHostContext* context_ = nullptr;
    IIntervalEvent2* sink_ = nullptr;
    UINT_PTR timer_ = 0;
    U32 period_ = 0;
    U32 ticks_ = 0;
};
