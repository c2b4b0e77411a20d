#include "hostkit/FaultReport.h"

#include <windows.h>

#include <csignal>
#include <wchar.h>

namespace {
FaultReport::Describe g_describe = nullptr;
void* g_vectoredHandler = nullptr;
// The thread that reports; another faulting meanwhile waits for the process to end.
volatile LONG g_reportingThread = 0;

const int kMostFrames = 40;
// Raised by Wine's own assert(), as when WINEDEBUG=+heap finds a corrupted heap block.
const DWORD kWineAssertion = 0x80000101;
const DWORD kStackBufferOverrun = 0xC0000409;

// One line of the report, built on the stack.
class ReportLine {
public:
    ReportLine() { Add("fault: "); }
    ReportLine& Add(const char* text) {
        while (text != nullptr && *text != '\0' && length_ < sizeof text_ - 1)
            text_[length_++] = *text++;
        return *this;
    }
    // At least minDigits hexadecimal digits, more where the value needs them.
    ReportLine& Hex(ULONG_PTR value, int minDigits) {
        int digits = 1;
        while (digits < 8 && (value >> (4 * digits)) != 0)
            ++digits;
        if (digits < minDigits)
            digits = minDigits;
        char text[9] = {};
        for (int i = digits - 1; i >= 0; --i, value >>= 4)
            text[i] = "0123456789abcdef"[value & 0xF];
        return Add(text);
    }
    ReportLine& Decimal(unsigned value) {
        char reversed[11] = {};
        int count = 0;
        do {
            reversed[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        char text[11] = {};
        for (int i = 0; i < count; ++i)
            text[i] = reversed[count - 1 - i];
        return Add(text);
    }
    void Write() {
        text_[length_++] = '\n';
        DWORD written = 0;
        ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text_, length_, &written, nullptr);
    }

private:
    char text_[600];
    DWORD length_ = 0;
};

// The file name of a module (nullptr: the executable), without its folder. The wide call: the
// narrow one takes its buffer from the process heap, which may be what broke.
void ModuleName(HMODULE module, char* name, DWORD size) {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH);
    DWORD start = 0;
    for (DWORD i = 0; i < length; ++i)
        if (path[i] == L'\\' || path[i] == L'/')
            start = i + 1;
    DWORD out = 0;
    for (DWORD i = start; i < length && out + 1 < size; ++i)
        name[out++] = path[i] < 0x80 ? static_cast<char>(path[i]) : '?';
    name[out] = '\0';
}

// Whether this thread may report: the first to fault does; another waits for the process to
// end. A fault inside the report itself (the heap checks fail again) ends the process at once.
void EnterReport(DWORD code) {
    const LONG self = static_cast<LONG>(::GetCurrentThreadId());
    const LONG reporting = ::InterlockedCompareExchange(&g_reportingThread, self, 0);
    if (reporting == self)
        ::TerminateProcess(::GetCurrentProcess(), code);
    if (reporting != 0)
        ::Sleep(INFINITE);
}

// The module that holds address, or null outside every module.
HMODULE ModuleAt(const void* address) {
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(address), &module))
        return nullptr;
    return module;
}

// "Quenfar.dll+0x1a2b3", or the bare address outside every module.
ReportLine& AddPlace(ReportLine& line, const void* address) {
    const HMODULE module = ModuleAt(address);
    char name[MAX_PATH] = {};
    if (module != nullptr)
        ModuleName(module, name, sizeof name);
    if (name[0] == '\0')
        return line.Add("0x").Hex(reinterpret_cast<ULONG_PTR>(address), 8);
    return line.Add(name).Add("+0x").Hex(
        reinterpret_cast<ULONG_PTR>(address) - reinterpret_cast<ULONG_PTR>(module), 1);
}

void WriteFrame(int number, const void* address) {
    ReportLine line;
    line.Add("  #").Decimal(static_cast<unsigned>(number)).Add(" ");
    AddPlace(line, address).Write();
}

// What happened, which executable, and what it was doing.
void WriteHeader(const char* what, DWORD code, const void* address) {
    char executable[MAX_PATH] = {};
    ModuleName(nullptr, executable, sizeof executable);
    ReportLine line;
    line.Add(executable).Add(" stopped: ").Add(what);
    if (code != 0)
        line.Add(" (exception ").Hex(code, 8).Add(")");
    if (address != nullptr)
        AddPlace(line.Add(" at "), address);
    line.Write();
    if (g_describe != nullptr) {
        char doing[300] = {};
        g_describe(doing, sizeof doing);
        ReportLine().Add("while running ").Add(doing).Write();
    }
    ReportLine()
        .Add("stack of thread ")
        .Decimal(::GetCurrentThreadId())
        .Add(", innermost first (frame 0 is the fault, the others return addresses):")
        .Write();
}

const char* ExceptionName(DWORD code) {
    switch (code) {
    case EXCEPTION_ILLEGAL_INSTRUCTION:
        return "illegal instruction: a trap, undefined behaviour the checked build stops on, or "
               "a smashed stack";
    case EXCEPTION_ACCESS_VIOLATION:
        return "access violation";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
        return "integer division by zero";
    case EXCEPTION_STACK_OVERFLOW:
        return "stack overflow";
    case kStackBufferOverrun:
        return "fast fail (stack buffer overrun or guard check)";
    case kWineAssertion:
        return "an assertion of Wine's: with WINEDEBUG=+heap, a heap block corrupted (its err:heap "
               "line is above)";
    default:
        return "an exception nobody handled";
    }
}

// The program's own modules: those outside the system folder, the runtime it links statically
// included.
class ProgramModules {
public:
    ProgramModules() : length_(::GetSystemDirectoryW(system_, MAX_PATH)) {}

    // Whether address lies in one of them.
    bool Hold(const void* address) const {
        const HMODULE module = ModuleAt(address);
        wchar_t path[MAX_PATH] = {};
        if (module == nullptr || ::GetModuleFileNameW(module, path, MAX_PATH) == 0)
            return false;
        if (length_ == 0 || length_ >= MAX_PATH)
            return true;
        return _wcsnicmp(path, system_, length_) != 0 || path[length_] != L'\\';
    }

private:
    wchar_t system_[MAX_PATH] = {};
    const UINT length_;
};

// Whether a word of the stack looks like a return address: it points into executable code just
// after a call (E8 with a 32-bit offset, or FF /2 in its forms of two to seven bytes).
bool LooksLikeReturnAddress(ULONG_PTR word) {
    const ULONG_PTR executable =
        PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    MEMORY_BASIC_INFORMATION region = {};
    if (word < 0x10000 ||
        ::VirtualQuery(reinterpret_cast<const void*>(word - 7), &region, sizeof region) == 0 ||
        region.State != MEM_COMMIT || (region.Protect & executable) == 0 ||
        word > reinterpret_cast<ULONG_PTR>(region.BaseAddress) + region.RegionSize)
        return false;
    const unsigned char* code = reinterpret_cast<const unsigned char*>(word);
    if (code[-5] == 0xE8)
        return true;
    for (int length = 2; length <= 7; ++length)
        if (code[-length] == 0xFF && ((code[-length + 1] >> 3) & 7) == 2)
            return true;
    return false;
}

// Walks the chain of frame pointers from framePointer, within the thread's stack; frame 0 is
// faultAddress where there is one. The runtime's functions that the program links keep no
// frame pointer (the one a failed libstdc++ assertion calls, for one): the chain passes over
// their callers. So above the first frame in the program's own code, up to the next frame of
// the chain, the return addresses into its code found on the stack are written too.
void WriteStack(const void* faultAddress, ULONG_PTR framePointer, bool scanFirstOwnFrame) {
    // The thread's stack: reserved from its allocation base, committed up to its top from
    // somewhere below this frame.
    MEMORY_BASIC_INFORMATION stack = {};
    if (::VirtualQuery(&stack, &stack, sizeof stack) == 0)
        return;
    const ULONG_PTR low = reinterpret_cast<ULONG_PTR>(stack.AllocationBase);
    const ULONG_PTR high = reinterpret_cast<ULONG_PTR>(stack.BaseAddress) + stack.RegionSize;
    int number = 0;
    if (faultAddress != nullptr)
        WriteFrame(number++, faultAddress);
    const ProgramModules program;
    bool scan = scanFirstOwnFrame;
    for (; number < kMostFrames; ++number) {
        if (framePointer < low || framePointer + 2 * sizeof(ULONG_PTR) > high ||
            framePointer % sizeof(ULONG_PTR) != 0)
            break;
        const ULONG_PTR* frame = reinterpret_cast<const ULONG_PTR*>(framePointer);
        if (frame[1] == 0)
            break;
        WriteFrame(number, reinterpret_cast<const void*>(frame[1]));
        const ULONG_PTR next = frame[0];
        if (scan && program.Hold(reinterpret_cast<const void*>(frame[1]))) {
            scan = false;
            ReportLine()
                .Add("  found on the stack above it, up to the next frame (some may be stale):")
                .Write();
            const ULONG_PTR end = next > framePointer && next < high ? next : high;
            for (const ULONG_PTR* word = frame + 2;
                 reinterpret_cast<ULONG_PTR>(word) < end && number + 1 < kMostFrames; ++word)
                if (LooksLikeReturnAddress(*word) &&
                    program.Hold(reinterpret_cast<const void*>(*word)))
                    WriteFrame(++number, reinterpret_cast<const void*>(*word));
        }
        if (next <= framePointer)
            break;
        framePointer = next;
    }
}

void Report(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    EnterReport(record->ExceptionCode);
    WriteHeader(ExceptionName(record->ExceptionCode), record->ExceptionCode,
                record->ExceptionAddress);
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2)
        ReportLine()
            .Add(record->ExceptionInformation[0] == 1 ? "writing" : "reading")
            .Add(" address 0x")
            .Hex(record->ExceptionInformation[1], 8)
            .Write();
    WriteStack(record->ExceptionAddress, info->ContextRecord->Ebp, false);
}
} // namespace

FaultReport::FaultReport(Describe describe) {
    g_describe = describe;
    previousFilter_ = reinterpret_cast<void*>(::SetUnhandledExceptionFilter(
        reinterpret_cast<LPTOP_LEVEL_EXCEPTION_FILTER>(&FaultReport::OnUnhandledException)));
    previousAbort_ = std::signal(SIGABRT, &FaultReport::OnAbort);
    // A trap must stop the process even where a handler would swallow it: Wine, like Windows,
    // runs a timer's callback inside one that takes every exception.
    g_vectoredHandler = ::AddVectoredExceptionHandler(
        1, reinterpret_cast<PVECTORED_EXCEPTION_HANDLER>(&FaultReport::OnFirstChance));
}

FaultReport::~FaultReport() {
    ::RemoveVectoredExceptionHandler(g_vectoredHandler);
    g_vectoredHandler = nullptr;
    std::signal(SIGABRT, previousAbort_);
    ::SetUnhandledExceptionFilter(reinterpret_cast<LPTOP_LEVEL_EXCEPTION_FILTER>(previousFilter_));
    g_describe = nullptr;
}

long __stdcall FaultReport::OnFirstChance(_EXCEPTION_POINTERS* info) {
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    if (code != EXCEPTION_ILLEGAL_INSTRUCTION && code != kStackBufferOverrun &&
        code != kWineAssertion)
        return EXCEPTION_CONTINUE_SEARCH;
    // No code of ours handles these: report and end here, before any handler can take them.
    Report(info);
    ::TerminateProcess(::GetCurrentProcess(), code);
    return EXCEPTION_CONTINUE_SEARCH;
}

long __stdcall FaultReport::OnUnhandledException(_EXCEPTION_POINTERS* info) {
    Report(info);
    return EXCEPTION_EXECUTE_HANDLER;
}

void FaultReport::OnAbort(int) {
    EnterReport(3);
    WriteHeader("abort(): a failed assertion or std::terminate (its message is above)", 0, nullptr);
    // From the frame of this handler's caller: the runtime's signal raising, then abort().
    CONTEXT context = {};
    ::RtlCaptureContext(&context);
    WriteStack(nullptr, context.Ebp, true);
    // The runtime's abort ends the process with code 3 when this returns.
}
