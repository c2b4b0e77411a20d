#pragma once
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>

// Where the pool's threads, its manager, its window and AddJob take memory: the C runtime's
// heap, with a null answer when it is out, never a throw (a throw there, with memory out,
// stops the process inside the runtime). A unit test may have one thread's nth allocation from
// now refused, once.
class PoolMemory {
public:
    static void* Allocate(std::size_t size) noexcept {
        return Refused() ? nullptr : std::malloc(size);
    }
    static void* Reallocate(void* block, std::size_t size) noexcept {
        return Refused() ? nullptr : std::realloc(block, size);
    }
    static void Free(void* block) noexcept { std::free(block); }

    static void RefuseForTesting(std::size_t nth) noexcept {
        refused_.store(false);
        countdown_.store(static_cast<long>(nth));
        thread_.store(::GetCurrentThreadId());
    }
    static void WithdrawRefusalForTesting() noexcept { thread_.store(0); }
    static bool RefusedForTesting() noexcept { return refused_.load(); }

private:
    static bool Refused() noexcept {
        if (thread_.load(std::memory_order_relaxed) != ::GetCurrentThreadId())
            return false;
        if (countdown_.fetch_sub(1) != 0)
            return false;
        thread_.store(0);
        refused_.store(true);
        return true;
    }

    static inline std::atomic<DWORD> thread_{0};
    static inline std::atomic<long> countdown_{-1};
    static inline std::atomic<bool> refused_{false};
};
