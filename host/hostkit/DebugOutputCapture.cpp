#include "hostkit/DebugOutputCapture.h"

#include <windows.h>

namespace {
DebugOutputCapture* g_capture = nullptr;
CriticalSection g_captureLock;
const DWORD kDebugPrintException = 0x40010006; // DBG_PRINTEXCEPTION_C
} // namespace

DebugOutputCapture::DebugOutputCapture() {
    {
        CriticalSection::Lock lock(g_captureLock);
        g_capture = this;
    }
    handler_ = ::AddVectoredExceptionHandler(1, &DebugOutputCapture::OnException);
}

DebugOutputCapture::~DebugOutputCapture() {
    ::RemoveVectoredExceptionHandler(handler_);
    CriticalSection::Lock lock(g_captureLock);
    g_capture = nullptr;
}

long __stdcall DebugOutputCapture::OnException(_EXCEPTION_POINTERS* info) {
    EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->ExceptionCode != kDebugPrintException || record->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
    CriticalSection::Lock lock(g_captureLock);
    if (g_capture != nullptr && text != nullptr) {
        CriticalSection::Lock inner(g_capture->lock_);
        g_capture->lines_.emplace_back(text);
    }
    return EXCEPTION_CONTINUE_EXECUTION;
}

std::vector<std::string> DebugOutputCapture::Lines() const {
    CriticalSection::Lock lock(lock_);
    return lines_;
}

void DebugOutputCapture::Clear() {
    CriticalSection::Lock lock(lock_);
    lines_.clear();
}
