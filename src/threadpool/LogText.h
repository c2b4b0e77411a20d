#pragma once

// Text a job handed to IThreadPoolCallBackInterface::Log, once its line is out. A client of
// another runtime allocates it from another heap, so it goes back to the heap that owns it:
// this module's runtime (msvcrt, new[]) or the process heap. A block neither owns as a whole
// (a debug runtime's block, a private heap's) is kept, with one line to the debugger.
// The heap is found by the region the text lies in and asked about that one block, so the cost
// does not grow with what the heaps hold. The pool's own lines, made with malloc (they are made
// on the pool's threads, where memory may be out and nothing may throw), are posted with
// kModuleLogText as their lParam and freed with free without a look. Only the pool's own posts
// are settled through the ledger with that value.
const long kModuleLogText = 1;
void ReleaseLogText(char* text, long origin);
