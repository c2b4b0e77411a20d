#include "threadpool/CCompletionWindow.h"

#include "frame/BoundaryGuard.h"
#include "frame/IgnoredFailure.h"
#include "quenfar/IThreadPool.h"
#include "threadpool/CPostedMessageLedger.h"
#include "threadpool/CThreadPoolCallBack.h"
#include "threadpool/LogText.h"
#include "threadpool/PoolMemory.h"
#include "win32/CriticalSection.h"
#include "win32/RegisteredWindowClass.h"

namespace {
const char kWindowName[] = "HallThreadPoolWindow";
// WM_TIMER is made when the owner looks for messages, not posted: it wakes the spill list
// even while the owner's queue is full.
const UINT_PTR kSpillTimer = 1;
const UINT kSpillWakeMs = 200;
// One drain of the spill list hands on messages for at most this long (and at least one), then
// leaves the rest for the next timer tick or pool message, so a job that keeps spilling cannot
// hold the owner thread.
const DWORD kSpillDrainMs = 10;
// While a drain has left messages behind, the timer comes this often. WM_TIMER is made only
// when the owner's queue holds nothing else, so its own messages still come first, and the
// gap after a drain leaves it time for its own loop.
const UINT kSpillBacklogWakeMs = 30;

// Registering, creating and the last window's unregistering, for every pool of the module.
CriticalSection g_classLock;
RegisteredWindowClass g_class GUARDED_BY(g_classLock);
int g_windows GUARDED_BY(g_classLock) = 0;

bool IsPoolMessage(UINT message) {
    return message >= WM_THREADPOOL_NOTIFY && message <= WM_THREADPOOL_WORKEREND;
}

// The module that holds this code: the class is filed under it, so it goes with the module.
HINSTANCE ModuleInstance() {
    HMODULE module = nullptr;
    // Without it the class is filed under the executable and outlives the module.
    QF_NOTE_FAILURE("GetModuleHandleExA",
                    ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                             GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                         reinterpret_cast<LPCSTR>(&g_windows), &module) != FALSE);
    return module;
}

bool PoolMessageQueued(HWND window) {
    MSG msg;
    return ::PeekMessageA(&msg, window, WM_THREADPOOL_NOTIFY, WM_THREADPOOL_WORKEREND,
                          PM_NOREMOVE | PM_NOYIELD) != FALSE;
}
} // namespace

NoticeBlock* NoticeBlock::Make(const NoticeRecord& record) noexcept {
    NoticeBlock* block = static_cast<NoticeBlock*>(PoolMemory::Allocate(sizeof(NoticeBlock)));
    if (block != nullptr)
        *block = NoticeBlock{record, CSpilledMessageList::Slot{{}, nullptr, nullptr}};
    return block;
}

void NoticeBlock::Free(NoticeRecord* record) noexcept {
    PoolMemory::Free(record);
}

bool CCompletionWindow::Create() {
    // A window that went without us still counts among the module's windows until then.
    Destroy();
    const HINSTANCE instance = ModuleInstance();
    HWND window = nullptr;
    {
        CriticalSection::Lock lock(g_classLock);
        if (g_windows == 0) {
            WNDCLASSA windowClass = {};
            windowClass.lpfnWndProc = &CCompletionWindow::WindowProc;
            windowClass.hInstance = instance;
            windowClass.lpszClassName = kWindowName;
            // Not reported: a class already registered is a failure the design expects, and
            // one truly missing shows when the window cannot be made.
            g_class.Register(windowClass);
        }
        window = api_.createWindow(0, kWindowName, kWindowName, 0, 0, 0, 0, 0, nullptr, nullptr,
                                   instance, nullptr);
        if (window != nullptr)
            ++g_windows;
        else if (g_windows == 0)
            g_class.Reset();
    }
    if (window != nullptr) {
        // The value before is 0, so only the error tells a failure; without the pointer the
        // window hands the pool's messages to nobody.
        ::SetLastError(ERROR_SUCCESS);
        QF_NOTE_FAILURE(
            "SetWindowLongPtrA",
            ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this)) != 0 ||
                ::GetLastError() == ERROR_SUCCESS);
        // Without the timer a spilled message waits for the next pool message.
        QF_NOTE_FAILURE("SetTimer", api_.setTimer(window, kSpillTimer, kSpillWakeMs, nullptr) != 0);
        backlog_ = false;
    }
    window_.store(window, std::memory_order_release);
    return window != nullptr;
}

void CCompletionWindow::Destroy() {
    HWND window = Hwnd();
    if (window == nullptr)
        return;
    const bool exists = ::IsWindow(window) != FALSE;
    if (exists) {
        // From here on the list waits for this call, behind everything still queued.
        ::SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        // Not reported: it fails only for a timer never set, whose SetTimer failure was
        // written, and the window takes its timer with it anyway.
        ::KillTimer(window, kSpillTimer);
    }
    // What is still queued is taken from the books, not fetched from the queue one by one; the
    // copies left there are settled now and reach nobody, and go with the window.
    CPostedMessageLedger& ledger = CPostedMessageLedger::Instance();
    CQueuedMessageList::Message queued{};
    while (queued_.RemoveOldest(queued)) {
        if (!ledger.Settle(queued.message, queued.wParam, queued.lParam))
            continue; // a client callback's own pump handled it meanwhile
        Guarded("CCompletionWindow::Destroy", [&] { Hand(queued); });
    }
    HandAllSpilled();
    {
        CriticalSection::Lock lock(g_classLock);
        // Fails on a thread other than the owner's: the window then stays, its procedure in
        // this module.
        if (exists)
            QF_NOTE_FAILURE("DestroyWindow", ::DestroyWindow(window) != FALSE);
        if (--g_windows == 0)
            g_class.Reset();
    }
    window_.store(nullptr, std::memory_order_release);
}

// A pending message at destruction: a notice still reaches a registered callback, the rest
// is freed or released.
void CCompletionWindow::Hand(const CSpilledMessageList::Message& pending) {
    if (pending.message == WM_THREADPOOL_NOTIFY)
        Dispatch(pending.message, pending.wParam, pending.lParam, nullptr);
    else
        Discard(pending.message, pending.wParam, pending.lParam);
}

void CCompletionWindow::HandAllSpilled() {
    CSpilledMessageList::Message spilled{};
    bool emptied = false;
    while (spilled_.RemoveOldest(spilled, emptied)) {
        // One client object that throws does not keep the others from their release.
        Guarded("CCompletionWindow::Destroy", [&] { Hand(spilled); });
    }
}

bool CCompletionWindow::Post(UINT message, WPARAM wParam, LPARAM lParam) const {
    CPostedMessageLedger::Booking booking(message, wParam, lParam);
    return Post(booking);
}

bool CCompletionWindow::Post(CPostedMessageLedger::Booking& booking) const {
    if (!booking.Booked())
        return false;
    const CQueuedMessageList::Message message{booking.Message(), booking.WParam(),
                                              booking.LParam()};
    if (!queued_.Add(message))
        return false;
    // Not reported: a full queue is a failure the design expects, and the caller spills or
    // drops what it could not post.
    if (api_.postMessage(Hwnd(), message.message, message.wParam, message.lParam) == FALSE) {
        queued_.Withdraw(message);
        return false;
    }
    booking.Sent();
    return true;
}

bool CCompletionWindow::PostUnlessSpilled(UINT message, WPARAM wParam, LPARAM lParam) const {
    return !spilled_.Active() && Post(message, wParam, lParam);
}

bool CCompletionWindow::PostUnlessSpilled(CPostedMessageLedger::Booking& booking) const {
    return !spilled_.Active() && Post(booking);
}

void CCompletionWindow::Send(UINT message, WPARAM wParam, LPARAM lParam,
                             CSpilledMessageList::Slot& slot) {
    if (!spilled_.Active() && Post(message, wParam, lParam))
        return;
    // Handled on the owner thread without a post, so it is not booked.
    spilled_.Append(slot, CSpilledMessageList::Message{message, wParam, lParam});
}

void CCompletionWindow::Dispatch(UINT message, WPARAM wParam, LPARAM lParam, IThreadLog* log) {
    CThreadPoolCallBack& registry = CThreadPoolCallBack::Instance();
    switch (message) {
    case WM_THREADPOOL_NOTIFY: {
        NoticeRecord* notice = reinterpret_cast<NoticeRecord*>(wParam);
        if (notice != nullptr)
            registry.DeliverNotice(*notice);
        NoticeBlock::Free(notice);
        break;
    }
    case WM_THREADPOOL_RELEASEWORKER:
        if (IThreadWorker* worker = reinterpret_cast<IThreadWorker*>(wParam))
            worker->Release();
        break;
    case WM_THREADPOOL_LOG: {
        char* text = reinterpret_cast<char*>(wParam);
        if (log != nullptr && text != nullptr)
            log->Output(text);
        ReleaseLogText(text, static_cast<long>(lParam));
        break;
    }
    case WM_THREADPOOL_WORKERBEGIN:
        registry.DeliverBegin(reinterpret_cast<IThreadWorker*>(wParam),
                              static_cast<CThreadPoolCallBack::Hold>(lParam));
        break;
    case WM_THREADPOOL_WORKEREND:
        registry.DeliverEnd(reinterpret_cast<IThreadWorker*>(wParam),
                            static_cast<CThreadPoolCallBack::Hold>(lParam));
        break;
    default:
        break;
    }
}

void CCompletionWindow::Discard(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_THREADPOOL_RELEASEWORKER) {
        if (IThreadWorker* worker = reinterpret_cast<IThreadWorker*>(wParam))
            worker->Release();
    } else if (message == WM_THREADPOOL_LOG) {
        ReleaseLogText(reinterpret_cast<char*>(wParam), static_cast<long>(lParam));
    } else if (message == WM_THREADPOOL_NOTIFY) {
        NoticeBlock::Free(reinterpret_cast<NoticeRecord*>(wParam));
    } else if (message == WM_THREADPOOL_WORKEREND) {
        // The end reaches nobody now, but its job's hold must not outlive the job.
        CThreadPoolCallBack::Instance().Withdraw(reinterpret_cast<IThreadWorker*>(wParam),
                                                 static_cast<CThreadPoolCallBack::Hold>(lParam));
    }
}

CCompletionWindow* CCompletionWindow::Of(HWND window) {
    return reinterpret_cast<CCompletionWindow*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
}

void CCompletionWindow::HandleSpilled(HWND window) {
    CCompletionWindow* self = Of(window);
    if (self == nullptr)
        return;
    if (!self->spilled_.Active()) {
        self->WakeForBacklog(window, false);
        return;
    }
    if (PoolMessageQueued(window))
        return;
    const DWORD start = ::GetTickCount();
    for (;;) {
        CSpilledMessageList::Message spilled{};
        bool emptied = false;
        if (!self->spilled_.RemoveOldest(spilled, emptied))
            emptied = true;
        else
            Dispatch(spilled.message, spilled.wParam, spilled.lParam, self->log_.load());
        // Read afresh: a callback may have released the pool, and its window with it.
        self = Of(window);
        if (self == nullptr)
            return;
        // Once emptied the pool posts again; what it posts next lies behind what was handled.
        if (emptied || ::GetTickCount() - start >= kSpillDrainMs) {
            self->WakeForBacklog(window, !emptied);
            return;
        }
    }
}

void CCompletionWindow::WakeForBacklog(HWND window, bool backlog) {
    if (backlog == backlog_)
        return;
    backlog_ = backlog;
    QF_NOTE_FAILURE("SetTimer",
                    api_.setTimer(window, kSpillTimer, backlog ? kSpillBacklogWakeMs : kSpillWakeMs,
                                  nullptr) != 0);
}

LRESULT CALLBACK CCompletionWindow::WindowProc(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
    return Guarded("CCompletionWindow::WindowProc", LRESULT(0), [&] {
        // Read first: a callback may release the pool, and this window with it. Before the
        // window is attached and once its teardown has begun, it has no pool's table.
        const CCompletionWindow* self = Of(window);
        const WNDPROC defaultProc = self != nullptr ? self->api_.defaultProc : &::DefWindowProcA;
        IThreadLog* const log = self != nullptr ? self->log_.load() : nullptr;
        if (IsPoolMessage(message)) {
            // A payload no pool of this process posted, or one already handled, is not touched.
            if (CPostedMessageLedger::Instance().Settle(message, wParam, lParam)) {
                if (self != nullptr)
                    self->queued_.Remove(CQueuedMessageList::Message{message, wParam, lParam});
                Dispatch(message, wParam, lParam, log);
                HandleSpilled(window);
            }
        } else if (message == WM_TIMER && wParam == kSpillTimer) {
            HandleSpilled(window);
        }
        return defaultProc(window, message, wParam, lParam);
    });
}
