#pragma once
// Calls from the client into the module's slots, each named "Interface::Slot". Beside what a
// call answers, the client checks what Visual Studio's run-time stack check does in a debug
// build: a thiscall callee pops exactly the arguments its declaration has, so a stack pointer
// that moved across the call means the slot the table holds there takes other arguments.
#include "../support/StackDrift.h"
#include "ClientRuntime.h"

// What a lambda handed to CallSlot carries: the call has to sit in the measuring frame itself.
// The spellings here are clang's, the one compiler these clients are built with.
#define QF_IN_FRAME __attribute__((always_inline))

namespace slotcall {
template <typename T> struct Answer {
    T value;
    template <typename Call> QF_IN_FRAME void Take(Call& call) { value = call(); }
    T Get() const { return value; }
};

template <> struct Answer<void> {
    template <typename Call> QF_IN_FRAME void Take(Call& call) { call(); }
    void Get() const {}
};

} // namespace slotcall

// Calls one slot through call, a QF_IN_FRAME lambda, and answers what it answered.
template <typename Call> auto CallSlot(const char* slot, Call call) -> decltype(call()) {
    Crossing(slot);
    slotcall::Answer<decltype(call())> answer;
    auto run = [&]() QF_IN_FRAME { answer.Take(call); };
    const long drift = stackdrift::Across(run);
    CheckSlot(drift == 0, slot, "the stack pointer moved by %ld bytes across the call\n", drift);
    return answer.Get();
}

// SLOT(pool, IThreadPool, AddJob, job, 1, 0, &callback): the call, named after the interface
// it goes through.
#define SLOT(object, Interface, Operation, ...)                                                    \
    CallSlot(#Interface "::" #Operation, [&]() QF_IN_FRAME {                                       \
        return static_cast<quenfar::Interface*>(object)->Operation(__VA_ARGS__);                   \
    })
