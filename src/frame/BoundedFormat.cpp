#include "frame/BoundedFormat.h"

#include <cstdio>
#include <cstring>

void FormatBounded(char* buffer, size_t size, const char* format, va_list args) {
    if (size == 0)
        return;
    memset(buffer, 0, size);
    if (format == nullptr)
        return;
    vsnprintf(buffer, size, format, args);
    buffer[size - 1] = '\0';
}
