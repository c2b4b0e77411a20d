#pragma once
// A test's call of one slot with the stack pointer measured across it (StackDrift.h).
#include "StackDrift.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace stackdrift {
// What a slot answered, as a number: a pointer's is whether it is set.
template <typename T> unsigned AsNumber(T* pointer) {
    return pointer == nullptr ? 0 : 1;
}
template <typename T> unsigned AsNumber(T value) {
    return static_cast<unsigned>(value);
}
} // namespace stackdrift

// Calls slot, an always-inline lambda, inside the measured frame, and fails the test when the
// stack pointer moved across it. Answers what it answered (0 for a void slot).
template <typename Slot> unsigned CallMeasured(const char* name, Slot slot) {
    unsigned answer = 0;
    auto run = [&]() __attribute__((always_inline)) {
        if constexpr (std::is_void_v<decltype(slot())>)
            slot();
        else
            answer = stackdrift::AsNumber(slot());
    };
    const long drift = stackdrift::Across(run);
    EXPECT_EQ(drift, 0) << name << " moved the stack pointer by " << drift << " bytes";
    return answer;
}

// The slot's call, for CallMeasured: CALL_MEASURED("IThreadPool::AddJob", pool->AddJob(...)).
#define CALL_MEASURED(name, ...)                                                                   \
    CallMeasured(name, [&]() __attribute__((always_inline)) { return __VA_ARGS__; })
