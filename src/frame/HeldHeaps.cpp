#include "frame/HeldHeaps.h"

#include "win32/LockedHeap.h"
#include "win32/ManualEvent.h"

#include <malloc.h>

#include <atomic>
#include <new>

// Shared by a helper and the thread that asked for the lock, whichever lets go last frees it.
// On pages of its own: the heaps may be locked when it is made.
struct HeldHeaps::Ticket {
    explicit Ticket(HANDLE lockedHeap) noexcept : heap(lockedHeap) {}
    const HANDLE heap;
    // A new thread's start may allocate, so no helper takes its lock before all have started:
    // ready is set by the helper once it runs, go by the caller once all do. Then held, by the
    // helper once it holds the lock, and giveBack, by the caller to have it given back.
    ManualEvent ready;
    ManualEvent go;
    ManualEvent held;
    ManualEvent giveBack;
    std::atomic<LONG> users{2};

    static Ticket* Make(HANDLE heap) noexcept {
        void* pages =
            ::VirtualAlloc(nullptr, sizeof(Ticket), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (pages == nullptr)
            return nullptr;
        Ticket* ticket = new (pages) Ticket(heap);
        if (!ticket->ready.IsOpen() || !ticket->go.IsOpen() || !ticket->held.IsOpen() ||
            !ticket->giveBack.IsOpen()) {
            ticket->users.store(1);
            Drop(ticket);
            return nullptr;
        }
        return ticket;
    }
    static void Drop(Ticket* ticket) noexcept {
        if (ticket->users.fetch_sub(1) != 1)
            return;
        ticket->~Ticket();
        ::VirtualFree(ticket, 0, MEM_RELEASE);
    }
};

namespace {
// Tells the helpers' ends apart from nothing: a short wait once the deadline is spent.
const DWORD kHelpersEndFloorMs = 20;
// A system call's stub, "mov eax, number; mov edx, entry; call edx; ret n", and some slack.
const DWORD_PTR kStubBytes = 16;
const int kLockWaits = 2;
const int kHeapCodeModules = 5;
// Found once, on a thread's start; read once prepared is set.
struct CodeRange {
    std::atomic<DWORD_PTR> begin{0};
    std::atomic<DWORD_PTR> end{0};
};
CodeRange heapCode[kHeapCodeModules];
// The stubs of the lock waits' system calls.
std::atomic<DWORD_PTR> lockWaits[kLockWaits] = {};
std::atomic<bool> prepared{false};
} // namespace

DWORD WINAPI HeldHeaps::HoldHeap(void* block) {
    struct Leaving {
        Ticket* ticket;
        ~Leaving() { Ticket::Drop(ticket); }
    };
    const Leaving leaving{static_cast<Ticket*>(block)};
    leaving.ticket->ready.Set();
    const HANDLE goOrGiveBack[2] = {leaving.ticket->go.Get(), leaving.ticket->giveBack.Get()};
    if (::WaitForMultipleObjects(2, goOrGiveBack, FALSE, INFINITE) != WAIT_OBJECT_0)
        return 0;
    Heap heap(leaving.ticket->heap);
    const LockedHeap hold(heap);
    // A heap without serialisation has no lock to hold: never said held, the kill waits out
    // its limit.
    if (!heap.Locked())
        return 0;
    leaving.ticket->held.Set();
    ::WaitForSingleObject(leaving.ticket->giveBack.Get(), INFINITE);
    return 0;
}

HeldHeaps::HeldHeaps(const TickDeadline& deadline, ModuleHold& module) noexcept
    : deadline_(deadline), module_(module) {
    const HANDLE processHeap = ::GetProcessHeap();
    const HANDLE crtHeap = reinterpret_cast<HANDLE>(::_get_heap_handle());
    bool started = Start(helpers_[count_++], processHeap);
    // One heap under both names would wait for itself.
    if (started && crtHeap != nullptr && crtHeap != processHeap)
        started = Start(helpers_[count_++], crtHeap);
    if (!started)
        return;
    HANDLE ready[kMostHeaps] = {};
    for (int i = 0; i < count_; ++i)
        ready[i] = helpers_[i].ticket->ready.Get();
    ready_ = ::WaitForMultipleObjects(static_cast<DWORD>(count_), ready, TRUE,
                                      deadline_.Remaining()) == WAIT_OBJECT_0;
}

bool HeldHeaps::Take() noexcept {
    if (!ready_)
        return false;
    HANDLE held[kMostHeaps] = {};
    for (int i = 0; i < count_; ++i) {
        held[i] = helpers_[i].ticket->held.Get();
        helpers_[i].ticket->go.Set();
    }
    return ::WaitForMultipleObjects(static_cast<DWORD>(count_), held, TRUE,
                                    deadline_.Remaining()) == WAIT_OBJECT_0;
}

HeldHeaps::~HeldHeaps() {
    GiveBack();
}

void HeldHeaps::GiveBack() noexcept {
    if (givenBack_)
        return;
    givenBack_ = true;
    HANDLE threads[kMostHeaps] = {};
    DWORD running = 0;
    for (int i = 0; i < count_; ++i) {
        if (helpers_[i].ticket != nullptr)
            helpers_[i].ticket->giveBack.Set();
        if (helpers_[i].thread)
            threads[running++] = helpers_[i].thread.Get();
    }
    DWORD endMs = deadline_.Remaining();
    if (endMs < kHelpersEndFloorMs)
        endMs = kHelpersEndFloorMs;
    if (running > 0 && ::WaitForMultipleObjects(running, threads, TRUE, endMs) != WAIT_OBJECT_0)
        module_.Keep();
    for (int i = 0; i < count_; ++i)
        if (helpers_[i].ticket != nullptr)
            Ticket::Drop(helpers_[i].ticket);
}

HeldHeaps::Standing HeldHeaps::Where(const CONTEXT& context) noexcept {
    const DWORD_PTR at = context.Eip;
    if (!prepared.load())
        return Standing::kInHeapCode;
    for (const std::atomic<DWORD_PTR>& wait : lockWaits) {
        const DWORD_PTR stub = wait.load();
        if (stub != 0 && at >= stub && at < stub + kStubBytes)
            return Standing::kWaitingForALock;
    }
    for (const CodeRange& range : heapCode) {
        if (at < range.begin.load() + 2 || at >= range.end.load())
            continue;
        // A system call's stub: "call edx" to the kernel's entry, then "ret"; a thread in the
        // call stands at that ret.
        const unsigned char* code = reinterpret_cast<const unsigned char*>(at);
        const bool inCall =
            code[-2] == 0xFF && code[-1] == 0xD2 && (code[0] == 0xC2 || code[0] == 0xC3);
        return inCall ? Standing::kClear : Standing::kInHeapCode;
    }
    return Standing::kClear;
}

void HeldHeaps::Prepare() noexcept {
    if (prepared.load())
        return;
    // The system modules with the heaps' code: their functions and what they call inside.
    const char* const modules[kHeapCodeModules] = {"ntdll.dll", "kernelbase.dll", "kernel32.dll",
                                                   "msvcrt.dll", "ucrtbase.dll"};
    for (int i = 0; i < kHeapCodeModules; ++i) {
        const HMODULE module = ::GetModuleHandleA(modules[i]);
        if (module == nullptr)
            continue;
        const DWORD_PTR base = reinterpret_cast<DWORD_PTR>(module);
        const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
        const IMAGE_NT_HEADERS* nt =
            reinterpret_cast<const IMAGE_NT_HEADERS*>(base + static_cast<DWORD_PTR>(dos->e_lfanew));
        heapCode[i].begin.store(base);
        heapCode[i].end.store(base + nt->OptionalHeader.SizeOfImage);
    }
    // Critical sections, slim locks and condition variables wait through one of these.
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    const char* const waits[kLockWaits] = {"NtWaitForAlertByThreadId", "NtWaitForKeyedEvent"};
    for (int i = 0; ntdll != nullptr && i < kLockWaits; ++i)
        lockWaits[i].store(reinterpret_cast<DWORD_PTR>(
            reinterpret_cast<void*>(::GetProcAddress(ntdll, waits[i]))));
    prepared.store(true);
}

bool HeldHeaps::Start(Helper& helper, HANDLE heap) noexcept {
    helper.ticket = Ticket::Make(heap);
    if (helper.ticket == nullptr)
        return false;
    // Not _beginthreadex: it allocates the thread's start block on the heap.
    helper.thread.Reset(::CreateThread(nullptr, 0, &HoldHeap, helper.ticket, 0, nullptr));
    if (helper.thread)
        return true;
    // The helper never came, so its share is dropped here.
    Ticket::Drop(helper.ticket);
    helper.ticket = nullptr;
    return false;
}
