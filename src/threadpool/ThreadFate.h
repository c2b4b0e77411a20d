#pragma once
#include <atomic>

// Who has the last word on a pool thread once Finalize has waited for it long enough. The thread
// marks the stretch in which it may be given up (a job's Run; the manager's whole life), and
// Finalize gives it up only inside that stretch: nothing is ever cut. A thread given up, once
// back, touches nothing of its job, its pool or the client but its own leaving. Any thread.
class ThreadFate {
public:
    // What Finalize finds when its wait is over.
    enum class Verdict {
        kGivenUp, // it stood inside the stretch, and is given up now
        kEnded,   // it has said its last word to the pool and only has to end
        kBusy,    // it is in the module's own code, on its way to its end or its next stretch
    };

    ThreadFate() = default;
    ThreadFate(const ThreadFate&) = delete;
    ThreadFate& operator=(const ThreadFate&) = delete;
    // Kept by the pool once given up, and freed with it.
    virtual ~ThreadFate() = default;

    // The thread, entering the stretch; or its starter, for a thread whose whole life is one.
    // False when Finalize has given it up already: it must not go in.
    [[nodiscard]] bool Enter() noexcept {
        int outside = kOutside;
        return state_.compare_exchange_strong(outside, kInside, std::memory_order_acq_rel);
    }
    // The thread, back from it: false when Finalize gave it up meanwhile.
    [[nodiscard]] bool Leave() noexcept {
        int inside = kInside;
        return state_.compare_exchange_strong(inside, kOutside, std::memory_order_acq_rel);
    }
    // The thread's last word, after which it touches nothing of the pool's, nor this: false
    // when Finalize gave it up before.
    [[nodiscard]] bool End() noexcept {
        int now = state_.load(std::memory_order_acquire);
        while (now != kGivenUp &&
               !state_.compare_exchange_weak(now, kEnding, std::memory_order_acq_rel))
            ;
        return now != kGivenUp;
    }
    // Finalize, once its wait is over. Given up, the thread's stores before Enter are visible.
    Verdict GiveUp() noexcept {
        int inside = kInside;
        if (state_.compare_exchange_strong(inside, kGivenUp, std::memory_order_acq_rel))
            return Verdict::kGivenUp;
        return inside == kEnding ? Verdict::kEnded : Verdict::kBusy;
    }
    // Finalize, for a thread that stayed in the module's own code as long again (one that
    // never ran): given up where it stands, it goes no further than its next step.
    Verdict GiveUpWherever() noexcept {
        int now = state_.load(std::memory_order_acquire);
        while (now != kEnding &&
               !state_.compare_exchange_weak(now, kGivenUp, std::memory_order_acq_rel))
            ;
        return now == kEnding ? Verdict::kEnded : Verdict::kGivenUp;
    }
    bool GivenUp() const noexcept { return state_.load(std::memory_order_acquire) == kGivenUp; }

private:
    enum { kOutside, kInside, kEnding, kGivenUp };
    std::atomic<int> state_{kOutside};
};
