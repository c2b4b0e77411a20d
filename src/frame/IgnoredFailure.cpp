#include "frame/IgnoredFailure.h"

#include "frame/DebugTrace.h"

namespace {
std::atomic<unsigned> g_round{1};

// The file's own name: where the tree was built says nothing to the client's developer.
const char* BaseName(const char* path) {
    const char* name = path;
    for (const char* at = path; *at != '\0'; ++at)
        if (*at == '/' || *at == '\\')
            name = at + 1;
    return name;
}
} // namespace

void IgnoredFailure::ReportAgainForTesting() noexcept {
    g_round.fetch_add(1);
}

void IgnoredFailure::Report(DWORD error) noexcept {
    const unsigned round = g_round.load();
    if (reportedRound_.exchange(round) == round)
        return;
    DebugTrace(
        "Quenfar.dll: %s failed with error %lu at %s:%d; later failures there are not written\n",
        call_, static_cast<unsigned long>(error), BaseName(file_), line_);
}
