#include "asyn/FiberMark.h"

#include "asyn/ThreadBlock.h"

FiberMark FiberMark::OfThisThread() {
    const NT_TIB* thread = ThreadBlock();
    FiberMark mark;
    mark.fiberData_ = thread->FiberData;
    mark.stackBase_ = thread->StackBase;
    return mark;
}

bool FiberMark::IsAnotherFiberNow() const {
    // Another fiber brings another stack. Fiber data alone would take a thread converted since
    // the mark for another fiber, and stay stuck there.
    const NT_TIB* thread = ThreadBlock();
    return thread->FiberData != fiberData_ && thread->StackBase != stackBase_;
}
