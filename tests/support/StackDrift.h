#pragma once
// Whether a call popped what it pushed: a thiscall callee pops its arguments, so a slot that
// takes other arguments than its caller pushed moves the caller's stack pointer. No runtime
// and no test framework: the MSVC-style clients use it too.

namespace stackdrift {
// How far the stack pointer moved across call(), inlined here. The block of run-time size
// makes this frame take its stack pointer back from its frame pointer on return, so a slot
// that pops other arguments cannot take the test down with it.
template <typename Call> __attribute__((noinline)) long Across(Call& call) {
    volatile unsigned cushion = 64;
    void* volatile block = __builtin_alloca(cushion);
    (void)block;
    unsigned long before = 0;
    unsigned long after = 0;
    __asm__ volatile("movl %%esp, %0" : "=r"(before));
    call();
    __asm__ volatile("movl %%esp, %0" : "=r"(after));
    return static_cast<long>(after - before);
}
} // namespace stackdrift
