#include "SampleIntervalObject.h"

#include <map>
#include <mutex>

namespace {
// Running timers by ID: a thread timer's procedure is told only the ID.
std::mutex g_timersLock;
std::map<UINT_PTR, SampleIntervalObject*> g_timers;
} // namespace

SampleIntervalObject::~SampleIntervalObject() {
    Stop();
}

quenfar::I32 SampleIntervalObject::Start(quenfar::U32 period, quenfar::IIntervalEvent2* sink,
                                         quenfar::U32, quenfar::ICommonAsynImpl*) {
    Stop();
    sink_ = sink;
    // A thread timer: WM_TIMER comes to the message loop of the thread that called Start.
    timer_ = SetTimer(nullptr, 0, period, &SampleIntervalObject::OnTimer);
    if (timer_ == 0)
        return 0;
    std::lock_guard<std::mutex> lock(g_timersLock);
    g_timers[timer_] = this;
    return 1;
}

quenfar::I32 SampleIntervalObject::Stop() {
    if (timer_ == 0)
        return 1;
    KillTimer(nullptr, timer_);
    {
        std::lock_guard<std::mutex> lock(g_timersLock);
        g_timers.erase(timer_);
    }
    timer_ = 0;
    return 1;
}

void CALLBACK SampleIntervalObject::OnTimer(HWND, UINT, UINT_PTR timer, DWORD) {
    SampleIntervalObject* object = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_timersLock);
        auto it = g_timers.find(timer);
        if (it != g_timers.end())
            object = it->second;
    }
    if (object == nullptr || object->sink_ == nullptr)
        return;
    // The sink may stop this object and have the factory release it inside the call: nothing
    // of it is touched afterwards.
    object->sink_->OnInterval(++object->ticks_);
}
