#pragma once
#include "frame/DebugTrace.h"

#include <atomic>

// One place on a pool thread, the manager or the window where an allocation from the C runtime
// may fail, and the pool then drops what it was making (a line, a notice, a thread) and goes
// on. The place's first failure writes one debugger line; later ones there write nothing, so
// memory running out cannot flood the debugger output. No lock, no allocation.
class DroppedForMemory {
public:
    constexpr DroppedForMemory(const char* what, const char* file, int line) noexcept
        : what_(what), file_(file), line_(line) {}
    DroppedForMemory(const DroppedForMemory&) = delete;
    DroppedForMemory& operator=(const DroppedForMemory&) = delete;

    // Hands made back; when it is false, the place's first time writes its line.
    bool Check(bool made) noexcept {
        if (!made) {
            const unsigned round = round_.load();
            if (reportedRound_.exchange(round) != round)
                Report();
        }
        return made;
    }

    // Every place reports its next drop again, for tests that each look for the line.
    static void ReportAgainForTesting() noexcept { round_.fetch_add(1); }

private:
    void Report() const noexcept {
        // The file's own name: where the tree was built says nothing to the client's developer.
        const char* name = file_;
        for (const char* at = file_; *at != '\0'; ++at)
            if (*at == '/' || *at == '\\')
                name = at + 1;
        DebugTrace("Quenfar.dll: out of memory: %s dropped at %s:%d; later ones there are not "
                   "written\n",
                   what_, name, line_);
    }

    const char* const what_;
    const char* const file_;
    const int line_;
    // The round in which this place last wrote its line; 0 before its first drop.
    std::atomic<unsigned> reportedRound_{0};
    static inline std::atomic<unsigned> round_{1};
};

// Evaluates made, whether the allocation for what succeeded, and answers it; a false one is
// reported once for this place in the source.
#define QF_NOTE_DROPPED(what, made)                                                                \
    ([&]() noexcept -> bool {                                                                      \
        static DroppedForMemory place(what, __FILE__, __LINE__);                                   \
        return place.Check(made);                                                                  \
    }())
