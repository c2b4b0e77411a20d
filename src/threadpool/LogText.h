#pragma once

// Text a job handed to IThreadPoolCallBackInterface::Log, once its line is out. A client of
// another runtime allocates it from another heap, so it goes back to the heap that owns it:
// this module's runtime (msvcrt, new[]) or the process heap. A block neither owns as a whole
// (a debug runtime's block, a private heap's) is kept, with one line to the debugger.
void ReleaseLogText(char* text);

// Whether heap holds a block in use that starts at block. Walks the heap under its lock and
// touches nothing else, so no heap check reports a pointer that is not its own.
bool HeapOwnsBlock(void* heap, const void* block);
