#pragma once
// Log text for a client whose new[] is not msvcrt.dll's (a Visual Studio build, another
// runtime): the pool frees text from msvcrt's heap with delete[] and text from the process heap
// with HeapFree, so a copy made here is always freed where it was made. Header-only; it needs
// <windows.h>, which Quenfar.h does not bring.
#include <windows.h>

#include "quenfar/IThreadPool.h"

#include "quenfar/detail/NamesBegin.h"

namespace quenfar {
// A copy of line on the process heap, for IThreadPoolCallBackInterface::Log; null without
// memory. Once Log has answered non-zero it is the pool's; otherwise FreeProcessHeapLogText.
inline char* NewProcessHeapLogText(const char* line) {
    const SIZE_T size = static_cast<SIZE_T>(lstrlenA(line)) + 1;
    char* text = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, size));
    if (text != 0)
        CopyMemory(text, line, size);
    return text;
}

inline void FreeProcessHeapLogText(char* text) {
    if (text != 0)
        HeapFree(GetProcessHeap(), 0, text);
}

// Hands a process-heap copy of line to the pool's Log: non-zero when the pool took it.
inline I32 LogOnProcessHeap(IThreadPoolCallBackInterface* pool, const char* line) {
    if (pool == 0)
        return 0;
    char* text = NewProcessHeapLogText(line);
    if (text == 0)
        return 0;
    const I32 taken = pool->Log(text);
    if (taken == 0)
        FreeProcessHeapLogText(text);
    return taken;
}
} // namespace quenfar

#include "quenfar/detail/NamesEnd.h"
