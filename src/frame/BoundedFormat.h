#pragma once
#include <cstdarg>
#include <cstddef>

// Formats into a zeroed buffer, cutting at size-1 characters; the line is always terminated.
void FormatBounded(char* buffer, size_t size, const char* format, va_list args);
