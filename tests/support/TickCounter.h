#pragma once
#include "quenfar/HostInterfaces.h"

// Counts the ticks an interval object brings. Started beside a timer that must stay silent, it
// is the witness: once it ticked a few times at the same period, the other would have too.
class TickCounter : public IIntervalEvent2 {
public:
    U32 GetEventVersion() override { return 1; }
    I32 OnInterval(U32) override {
        ++ticks;
        return 1;
    }
    int ticks = 0;
};
