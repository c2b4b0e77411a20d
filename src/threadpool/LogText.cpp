#include "threadpool/LogText.h"

#include "frame/DebugTrace.h"
#include "threadpool/PoolMemory.h"
#include "win32/LockedHeap.h"

#include <malloc.h>
#include <windows.h>

namespace {
bool WalkFindsBusyBlock(Heap& heap, const void* block) REQUIRES(heap) {
    PROCESS_HEAP_ENTRY entry = {};
    while (::HeapWalk(heap.Handle(), &entry) != FALSE) {
        if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0 && entry.lpData == block)
            return true;
    }
    return false;
}

// Whether heap holds a block in use that starts at block. Walks the heap under its lock and
// touches nothing else, so no heap check reports a pointer that is not its own.
bool HeapOwnsBlock(void* handle, const void* block) {
    if (handle == nullptr || block == nullptr)
        return false;
    // HeapValidate, HeapSize and HeapFree all complain about a block of another heap (Wine
    // warns, Windows may stop the process); walking the heap's own list does not.
    Heap heap(handle);
    LockedHeap lock(heap);
    return heap.Locked() && WalkFindsBusyBlock(heap, block);
}
} // namespace

void ReleaseLogText(char* text, long origin) {
    if (text == nullptr)
        return;
    if (origin == kModuleLogText) {
        PoolMemory::Free(text);
        return;
    }
    // new[] of this module takes msvcrt's malloc, whose heap _get_heap_handle names.
    const HANDLE crtHeap = reinterpret_cast<HANDLE>(::_get_heap_handle());
    if (HeapOwnsBlock(crtHeap, text)) {
        delete[] text;
        return;
    }
    // One heap under both names has been walked already.
    const HANDLE processHeap = ::GetProcessHeap();
    if (processHeap != crtHeap && HeapOwnsBlock(processHeap, text)) {
        ::HeapFree(processHeap, 0, text);
        return;
    }
    DebugTrace("Quenfar: Log text at %p kept: neither msvcrt's heap nor the process heap holds "
               "a block that starts there\n",
               static_cast<void*>(text));
}
