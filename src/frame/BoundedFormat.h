#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Formats into a zeroed buffer, cutting at size-1 characters; the line is always terminated.
void FormatBounded(char* buffer, size_t size, const char* format, va_list args);

// Diagnostic lines print pointers as eight hexadecimal digits of a 32-bit value.
inline unsigned PointerValue(const void* pointer) {
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pointer));
}
