#include "support/ThreadAttachEvent.h"

#include "win32/CriticalSection.h"

namespace {
// The callback runs on the starting thread, under the loader's lock; the owner arms and
// disarms it from another thread.
CriticalSection g_lock;
const ManualEvent* g_armed GUARDED_BY(g_lock) = nullptr;

void NTAPI OnTlsCallback(PVOID, DWORD reason, PVOID) {
    if (reason != DLL_THREAD_ATTACH)
        return;
    CriticalSection::Lock lock(g_lock);
    if (g_armed != nullptr)
        g_armed->Set();
}
} // namespace

// The loader calls the callbacks the image lists between .CRT$XLA and .CRT$XLZ.
#if defined(_MSC_VER)
// 32-bit names carry the leading underscore.
#pragma comment(linker, "/INCLUDE:__tls_used")
#pragma comment(linker, "/INCLUDE:_qfThreadAttachCallback")
#pragma section(".CRT$XLQ", long, read)
extern "C" __declspec(allocate(".CRT$XLQ")) const PIMAGE_TLS_CALLBACK qfThreadAttachCallback =
    &OnTlsCallback;
#else
extern "C" __attribute__((section(".CRT$XLQ"), used))
const PIMAGE_TLS_CALLBACK qfThreadAttachCallback = &OnTlsCallback;
#endif

ThreadAttachEvent::ThreadAttachEvent() {
    CriticalSection::Lock lock(g_lock);
    g_armed = &started_;
}

ThreadAttachEvent::~ThreadAttachEvent() {
    CriticalSection::Lock lock(g_lock);
    g_armed = nullptr;
}
