#pragma once

// The fiber a call began on. Each fiber of a thread has a stack and an exception chain of its
// own, which the thread's information block shows while that fiber runs; so what the stack
// and the chain say of a call holds only on the fiber the call began on. A thread that becomes
// a fiber, or a thread again, keeps its stack and its chain: it stays the same fiber here.
class FiberMark {
public:
    // The fiber running on this thread now.
    static FiberMark OfThisThread();

    FiberMark() = default;

    // True when the code running now is on another fiber than the marked one.
    bool IsAnotherFiberNow() const;

private:
    // The fiber data slot as the call began, or the block's version field when the thread was
    // no fiber then: a value only to compare, never to follow.
    const void* fiberData_ = nullptr;
    const void* stackBase_ = nullptr;
};
