#pragma once
#include <windows.h>

#include <atomic>

// The pool's hidden window "HallThreadPoolWindow" on the owner thread: everything the pool's
// threads hand to the client crosses as a message to it. Destroyed with its owner.
class CCompletionWindow {
public:
    CCompletionWindow() = default;
    ~CCompletionWindow() { Destroy(); }
    CCompletionWindow(const CCompletionWindow&) = delete;
    CCompletionWindow& operator=(const CCompletionWindow&) = delete;

    // Registers the class (already registered does no harm) and creates the window.
    bool Create();
    // Hands pending notices on, frees or releases what other pending messages carry, then
    // destroys the window. Owner thread only.
    void Destroy();

    bool Exists() const { return ::IsWindow(Handle()) != FALSE; }
    HWND Handle() const { return window_.load(std::memory_order_acquire); }

    // Any thread; never waits. The message is booked before it leaves, so the window proc
    // knows it for one of ours.
    bool Post(UINT message, WPARAM wParam, LPARAM lParam) const;
    // The post alone, for a message the caller has booked itself; a failed one must be
    // taken off the books again.
    bool PostBooked(UINT message, WPARAM wParam, LPARAM lParam) const;

    // What the window does with one of the pool's messages (1524 to 1528) it knows for its own.
    static void Handle(UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // A pending message of ours at destruction: payloads are freed, workers released.
    static void Drop(UINT message, WPARAM wParam, LPARAM lParam);

    std::atomic<HWND> window_{nullptr};
};
