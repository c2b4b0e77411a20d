#pragma once
#include "quenfar/HostInterfaces.h"

// An interval object made by the client's factory: stopped and handed back to it exactly once.
class IntervalObjectHolder {
public:
    IntervalObjectHolder() = default;
    ~IntervalObjectHolder() { Reset(); }
    IntervalObjectHolder(const IntervalObjectHolder&) = delete;
    IntervalObjectHolder& operator=(const IntervalObjectHolder&) = delete;

    IIntervalObject* Get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // Takes over an object the factory made, giving back any earlier one first.
    void Attach(IIntervalObject* object);
    // Stops the timer and returns it to the factory.
    void Reset();

private:
    IIntervalObject* object_ = nullptr;
};
