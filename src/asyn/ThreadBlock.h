#pragma once
#include <windows.h>

// The calling thread's information block, which the fs segment starts with on 32-bit Windows.
// Its fields describe the fiber now running: its stack, its exception chain, its fiber data.
inline const NT_TIB* ThreadBlock() {
#if defined(_MSC_VER)
    return reinterpret_cast<const NT_TIB*>(::NtCurrentTeb());
#else
    // Read here, not through the SDK's NtCurrentTeb, whose segment read GCC's bounds check
    // takes for one outside an empty array.
    const NT_TIB* block = nullptr;
    __asm__ volatile("movl %%fs:0x18, %0" : "=r"(block));
    return block;
#endif
}
