#pragma once

// The innermost exception registration of the calling thread when a call begins. The frame
// that registered it, and every frame outside it, stay registered for as long as the call
// runs: an exception that leaves the call for a handler outside it unwinds that registration
// with the frames it passes. So a mark no longer in the thread's chain belongs to a call that
// has ended, whatever the stack holds now. One still in the chain proves nothing: the handler
// that took the exception may be the marked one itself, still running.
class ExceptionChainMark {
public:
    // The chain's head on this thread now.
    static ExceptionChainMark OfThisThread();

    ExceptionChainMark() = default;

    // False only when the mark is certainly gone from this thread's chain.
    bool MayStillBeRegistered() const;

private:
    struct Registration {
        const Registration* next;
        const void* handler;
    };

    const Registration* record_ = nullptr;
    const void* handler_ = nullptr;
};
