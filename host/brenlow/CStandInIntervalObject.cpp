#include "CStandInIntervalObject.h"

#include "quenfar/ClassIds.h"

#include <map>

namespace {
// Timers of this thread's message loop, by timer ID. Interval objects live on one thread each.
thread_local std::map<UINT_PTR, CStandInIntervalObject*> t_timers;
} // namespace

U32 CStandInIntervalObject::GetClassID() { return quenfar::kIntervalObjectClass; }

void CStandInIntervalObject::Release() { delete this; }

CStandInIntervalObject::~CStandInIntervalObject() { Stop(); }

I32 CStandInIntervalObject::Start(U32 period, IIntervalEvent2* sink, U32, ICommonAsynImpl*) {
    Stop();
    sink_ = sink;
    period_ = period;
    timer_ = ::SetTimer(nullptr, 0, period, &CStandInIntervalObject::OnTimer);
    if (timer_ == 0)
        return 0;
    t_timers[timer_] = this;
    return 1;
}

I32 CStandInIntervalObject::Stop() {
    if (timer_ == 0)
        return 1;
    ::KillTimer(nullptr, timer_);
    t_timers.erase(timer_);
    timer_ = 0;
    return 1;
}

I32 CStandInIntervalObject::FireTick() {
    if (timer_ == 0 || sink_ == nullptr)
        return 0;
    ++ticks_;
    sink_->OnInterval(ticks_);
    return 1;
}

void CALLBACK CStandInIntervalObject::OnTimer(HWND, UINT, UINT_PTR timer, DWORD) {
    auto it = t_timers.find(timer);
    if (it != t_timers.end())
        it->second->FireTick();
}
