// A handler that faults on a tick of the real timer: the timer's dispatch takes the access
// violation, and the tick it interrupted never ends. The service still delivers from a message
// loop further down the stack, and a Release from there ends it and its timer.
#include "AsynFixture.h"
#include "win32/Fiber.h"

#include <windows.h>

#include <functional>
#include <optional>

namespace {
typedef std::vector<Delivery> Deliveries;

// The first page is never mapped: a write there is an access violation, and not a null
// store that the checked build's sanitizer would stop on first. Read at run time, so the
// write really faults.
int* volatile g_nowhere = reinterpret_cast<int*>(0x10);

// Where the padding below lies; its address leaves the frame, so the compiler keeps it there.
volatile char* volatile g_padding = nullptr;

// Runs body from a frame 64 KB further down the stack than its caller's.
void FromDeeper(const std::function<void()>& body) {
    volatile char padding[64 * 1024];
    padding[0] = 0;
    g_padding = padding;
    body();
    g_padding = nullptr;
}
// Called through a pointer the compiler cannot see through, so it stays a frame of its own.
void (*volatile g_fromDeeper)(const std::function<void()>&) = &FromDeeper;

TEST_F(AsynTest, LostTickOnTheTimerLeavesADeeperLoopDeliveringAndReleaseEndingTheService) {
    struct Case {
        const char* name;
        bool deliverFirst; // the deeper loop gets a message before it releases the service
        // The handler makes the thread a fiber before it faults: the same stack and chain,
        // though the fiber data slot no longer holds what it held as the tick began.
        bool becomesAFiber;
    } cases[] = {{"a message, then Release", true, false},
                 {"Release at once", false, false},
                 {"the handler made the thread a fiber", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        journal.clear();
        const U32 givenBack = module.Factory()->GetReleasedCount();
        // Outlives the lost tick: the fault unwinds nothing of the handler.
        std::optional<ThreadAsFiber> converted;
        AsynPtr service = Create();
        RecordingHandler faulting(journal), quiet(journal);
        faulting.action = [&](U32, U32) {
            if (c.becomesAFiber)
                converted.emplace();
            *g_nowhere = 1;
        };
        service->StartAsynMessage(&faulting, 1, 0);
        IStandInIntervalObject* interval = Interval();
        ASSERT_NE(interval, nullptr);
        // The outer loop: the timer's tick faults in the handler, inside DispatchMessage.
        ASSERT_TRUE(PumpMessagesUntil([&] { return !journal.empty(); }, 5000));
        EXPECT_EQ(journal, (Deliveries{{&faulting, 1, 0}}));
        if (c.becomesAFiber) {
            ASSERT_TRUE(converted.has_value() && *converted);
        }

        g_fromDeeper([&] {
            if (c.deliverFirst) {
                service->StartAsynMessage(&quiet, 2, 0);
                EXPECT_TRUE(PumpMessagesUntil([&] { return journal.size() >= 2; }, 2000))
                    << "the deeper loop's ticks deliver";
            }
            service.release()->Release();
        });
        EXPECT_EQ(module.Factory()->GetReleasedCount() - givenBack, 1u)
            << "the timer goes back to the factory with the service";
        EXPECT_EQ(Interval(), nullptr);
        if (c.deliverFirst) {
            EXPECT_EQ(journal, (Deliveries{{&faulting, 1, 0}, {&quiet, 2, 0}}));
        }
        // No tick follows.
        PumpThreeTimerPeriods();
        EXPECT_EQ(journal.size(), c.deliverFirst ? 2u : 1u);
    }
}
} // namespace
