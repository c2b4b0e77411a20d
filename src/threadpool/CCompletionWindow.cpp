#include "threadpool/CCompletionWindow.h"

#include "quenfar/IThreadPool.h"
#include "threadpool/CPostedMessageLedger.h"
#include "threadpool/CThreadPoolCallBack.h"
#include "threadpool/CThreadPoolHooks.h"

namespace {
const char kWindowName[] = "HallThreadPoolWindow";

bool IsPoolMessage(UINT message) {
    return message >= WM_THREADPOOL_NOTIFY && message <= WM_THREADPOOL_WORKEREND;
}
} // namespace

bool CCompletionWindow::Create() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = &CCompletionWindow::WindowProc;
    windowClass.lpszClassName = kWindowName;
    ::RegisterClassA(&windowClass);
    HWND window = nullptr;
    if (!CThreadPoolHooks::FailWindow())
        window = ::CreateWindowExA(0, kWindowName, kWindowName, 0, 0, 0, 0, 0, nullptr, nullptr,
                                   nullptr, nullptr);
    window_.store(window, std::memory_order_release);
    return window != nullptr;
}

void CCompletionWindow::Destroy() {
    HWND window = Handle();
    if (window == nullptr)
        return;
    if (::IsWindow(window)) {
        MSG msg;
        while (::PeekMessageA(&msg, window, WM_THREADPOOL_NOTIFY, WM_THREADPOOL_WORKEREND,
                              PM_REMOVE)) {
            if (msg.message == WM_THREADPOOL_NOTIFY) {
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
            } else {
                Drop(msg.message, msg.wParam, msg.lParam);
            }
        }
        ::DestroyWindow(window);
    }
    window_.store(nullptr, std::memory_order_release);
}

bool CCompletionWindow::Post(UINT message, WPARAM wParam, LPARAM lParam) const {
    CPostedMessageLedger& ledger = CPostedMessageLedger::Instance();
    ledger.Add(message, wParam, lParam);
    if (PostBooked(message, wParam, lParam))
        return true;
    ledger.Take(message, wParam, lParam);
    return false;
}

bool CCompletionWindow::PostBooked(UINT message, WPARAM wParam, LPARAM lParam) const {
    return !CThreadPoolHooks::PostsFail() && ::PostMessageA(Handle(), message, wParam, lParam);
}

void CCompletionWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    CThreadPoolCallBack& registry = CThreadPoolCallBack::Instance();
    switch (message) {
    case WM_THREADPOOL_NOTIFY: {
        NoticeRecord* notice = reinterpret_cast<NoticeRecord*>(wParam);
        if (notice != nullptr)
            registry.DeliverNotice(*notice);
        delete notice;
        break;
    }
    case WM_THREADPOOL_RELEASEWORKER:
        if (IThreadWorker* worker = reinterpret_cast<IThreadWorker*>(wParam))
            worker->Release();
        break;
    case WM_THREADPOOL_LOG: {
        char* text = reinterpret_cast<char*>(wParam);
        registry.OutputLine(text);
        delete[] text;
        break;
    }
    case WM_THREADPOOL_WORKERBEGIN:
        registry.DeliverBegin(reinterpret_cast<IThreadWorker*>(wParam),
                              reinterpret_cast<IThreadWorkerCallBack*>(lParam));
        break;
    case WM_THREADPOOL_WORKEREND:
        registry.DeliverEnd(reinterpret_cast<IThreadWorker*>(wParam),
                            reinterpret_cast<IThreadWorkerCallBack*>(lParam));
        break;
    default:
        break;
    }
}

void CCompletionWindow::Drop(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!CPostedMessageLedger::Instance().Take(message, wParam, lParam))
        return;
    if (message == WM_THREADPOOL_RELEASEWORKER) {
        if (IThreadWorker* worker = reinterpret_cast<IThreadWorker*>(wParam))
            worker->Release();
    } else if (message == WM_THREADPOOL_LOG) {
        delete[] reinterpret_cast<char*>(wParam);
    } else if (message == WM_THREADPOOL_NOTIFY) {
        delete reinterpret_cast<NoticeRecord*>(wParam);
    } else if (message == WM_THREADPOOL_WORKEREND) {
        // The end reaches nobody now, but its registration must not outlive the job.
        CThreadPoolCallBack::Instance().Unregister(reinterpret_cast<IThreadWorker*>(wParam),
                                                   reinterpret_cast<IThreadWorkerCallBack*>(lParam));
    }
}

LRESULT CALLBACK CCompletionWindow::WindowProc(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
    // A payload no pool of this process posted, or one already handled, is not touched.
    if (IsPoolMessage(message) && CPostedMessageLedger::Instance().Take(message, wParam, lParam))
        Handle(message, wParam, lParam);
    return CThreadPoolHooks::DefaultProc()(window, message, wParam, lParam);
}
