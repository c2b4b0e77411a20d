#pragma once
#include "win32/UniqueResource.h"

#include <windows.h>

struct FiberTraits {
    typedef void* Value;
    static void* Empty() noexcept { return nullptr; }
    static bool IsValid(void* fiber) noexcept { return fiber != nullptr; }
    static void Close(void* fiber) noexcept { ::DeleteFiber(fiber); }
};

// A fiber made by CreateFiber with the default stack size, deleted once when the owner goes;
// the owner must go on another fiber than this one.
class Fiber : public UniqueResource<FiberTraits> {
public:
    Fiber(LPFIBER_START_ROUTINE start, void* parameter) noexcept
        : UniqueResource<FiberTraits>(::CreateFiber(0, start, parameter)) {}
};

// The calling thread made a fiber, until the owner goes on that fiber and the thread is a
// plain thread again. Empty when the conversion failed (the thread was a fiber already).
class ThreadAsFiber {
public:
    ThreadAsFiber() noexcept : fiber_(::ConvertThreadToFiber(nullptr)) {}
    ~ThreadAsFiber() {
        if (fiber_ != nullptr)
            ::ConvertFiberToThread();
    }
    ThreadAsFiber(const ThreadAsFiber&) = delete;
    ThreadAsFiber& operator=(const ThreadAsFiber&) = delete;

    void* Get() const noexcept { return fiber_; }
    explicit operator bool() const noexcept { return fiber_ != nullptr; }

private:
    void* const fiber_;
};
