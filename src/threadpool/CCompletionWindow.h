#pragma once
#include "quenfar/IThreadPool.h"
#include "threadpool/CPostedMessageLedger.h"
#include "threadpool/CQueuedMessageList.h"
#include "threadpool/CSpilledMessageList.h"
#include "threadpool/CThreadPoolApi.h"
#include "threadpool/CThreadPoolCallBack.h"

#include <windows.h>

#include <atomic>

// A notice with the slot it waits in should it have to, in one block from malloc: made on a
// job's thread while memory may be out, and freed by the window once handled.
struct NoticeBlock {
    NoticeRecord record; // first: the message carries the block as the record
    CSpilledMessageList::Slot slot;

    // Null when memory ran out.
    static NoticeBlock* Make(const NoticeRecord& record) noexcept;
    static void Free(NoticeRecord* record) noexcept;
};

// The pool's hidden window "HallThreadPoolWindow" on the owner thread: everything the pool's
// threads hand to the client crosses as a message to it. Destroyed with its owner.
class CCompletionWindow {
public:
    // Posts, makes the window and passes messages on through the pool's table.
    explicit CCompletionWindow(const CThreadPoolApi& api) : api_(api) {}
    ~CCompletionWindow() { Destroy(); }
    CCompletionWindow(const CCompletionWindow&) = delete;
    CCompletionWindow& operator=(const CCompletionWindow&) = delete;

    // Creates the window under this module's own class, which the module's first window
    // registers. Owner thread only.
    bool Create();
    // Hands pending notices on, frees or releases what other pending messages carry, queued
    // ones first and spilled ones after them, in one pass over each, then destroys the window;
    // the module's last window takes the class with it. Owner thread only.
    void Destroy();

    // Where the lines posted to this window go: its pool's log while the pool runs, none
    // otherwise (the lines are then freed unread). Owner thread only.
    void SetLog(IThreadLog* log) { log_.store(log, std::memory_order_relaxed); }

    bool Exists() const { return ::IsWindow(Hwnd()) != FALSE; }
    HWND Hwnd() const { return window_.load(std::memory_order_acquire); }

    // Any thread; never waits. The message is booked before it leaves, so the window proc
    // knows it for one of ours.
    bool Post(UINT message, WPARAM wParam, LPARAM lParam) const;
    // The post of a message the caller has booked itself, for a caller that must book before
    // it takes a lock; the booking hears whether the message left.
    bool Post(CPostedMessageLedger::Booking& booking) const;
    // For what may be dropped (log lines): posted only while nothing waits in the spill list,
    // so it never overtakes a spilled message.
    bool PostUnlessSpilled(UINT message, WPARAM wParam, LPARAM lParam) const;
    bool PostUnlessSpilled(CPostedMessageLedger::Booking& booking) const;
    // For what must arrive (begin, end, release, notice): posted, or kept in the spill list, in
    // the slot the sender made for it, when the post fails or earlier messages wait there. Any
    // thread; never waits, never allocates.
    void Send(UINT message, WPARAM wParam, LPARAM lParam, CSpilledMessageList::Slot& slot);

private:
    // What the window does with one of the pool's messages (1524 to 1528) it knows for its own;
    // a line goes to the log given, if any.
    static void Dispatch(UINT message, WPARAM wParam, LPARAM lParam, IThreadLog* log);
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static CCompletionWindow* Of(HWND window);
    // Handles the spilled messages once none of the pool's messages is queued before them, for
    // a bounded time each call.
    static void HandleSpilled(HWND window);
    // The spill timer's pace: quicker while a drain has left messages behind.
    void WakeForBacklog(HWND window, bool backlog);
    // A pending message of ours at destruction: notices handed on, payloads freed, workers
    // released.
    static void Hand(const CSpilledMessageList::Message& pending);
    // Hands on what waits in the spill list, oldest first.
    void HandAllSpilled();
    static void Discard(UINT message, WPARAM wParam, LPARAM lParam);

    const CThreadPoolApi api_;
    std::atomic<HWND> window_{nullptr};
    std::atomic<IThreadLog*> log_{nullptr};
    // Posted and not yet handled; the posting threads add to it from a const Post.
    mutable CQueuedMessageList queued_;
    CSpilledMessageList spilled_;
    bool backlog_ = false; // owner thread only
};
