#include "asyn/IntervalObjectHolder.h"

#include "frame/HostServices.h"

void IntervalObjectHolder::Attach(IIntervalObject* object) {
    if (object == object_)
        return;
    Reset();
    object_ = object;
}

void IntervalObjectHolder::Reset() {
    // The field is cleared first, so nothing reached from Stop sees a timer being given back.
    IIntervalObject* object = object_;
    object_ = nullptr;
    if (object == nullptr)
        return;
    object->Stop();
    ReleaseFactoryObject(object);
}
