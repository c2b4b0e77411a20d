// A handler that goes on with its work on a fiber of its own: there the stack and the exception
// chain are that fiber's, and the tick that called the handler still runs on its own fiber,
// waiting for the handler to switch back. Freed blocks are scribbled over meanwhile: a tick
// that read the service after its destruction would fault here.
#include "AsynUnitFixture.h"
#include "support/ScopedFreedBlockScribble.h"
#include "win32/Fiber.h"
#include "win32/MessagePump.h"

#include <windows.h>

#include <functional>
#include <optional>

namespace {
typedef std::vector<Delivery> Deliveries;

// Where the tick runs: on a thread whose loop runs on a fiber already, or on a plain thread
// that the handler makes a fiber only to switch (its fiber data slot then held the block's
// version field as the tick began).
struct FiberCase {
    const char* name;
    bool loopOnAFiber;
};
const FiberCase kFiberCases[] = {{"the loop runs on a fiber", true},
                                 {"the handler makes the thread a fiber", false}};

struct Trip {
    const std::function<void()>* body;
    void* home;
};

void WINAPI RunTrip(void* parameter) {
    const Trip* trip = static_cast<const Trip*>(parameter);
    (*trip->body)();
    ::SwitchToFiber(trip->home);
}

// Runs body on a new fiber and comes back, as a handler of such a client does: to the loop's
// fiber, or to the thread made a fiber here, when loopFiber is null.
void OnAnotherFiber(const std::optional<ThreadAsFiber>& loopFiber,
                    const std::function<void()>& body) {
    std::optional<ThreadAsFiber> converted;
    if (!loopFiber)
        converted.emplace();
    void* home = loopFiber ? loopFiber->Get() : converted->Get();
    ASSERT_NE(home, nullptr);
    Trip trip{&body, home};
    Fiber fiber(&RunTrip, &trip);
    ASSERT_TRUE(fiber);
    ::SwitchToFiber(fiber.Get());
}

TEST_F(AsynTest, TickBroughtInsideATickFromAnotherFiberDeliversNothing) {
    struct How {
        const char* name;
        bool pumps; // the fiber runs a message loop until the timer ticks, or fires a tick itself
    } hows[] = {{"a tick fired", false}, {"a message loop on the fiber", true}};
    for (const FiberCase& c : kFiberCases) {
        for (const How& how : hows) {
            SCOPED_TRACE(std::string(c.name) + ", " + how.name);
            journal.clear();
            std::optional<ThreadAsFiber> loopFiber;
            if (c.loopOnAFiber) {
                loopFiber.emplace();
                ASSERT_TRUE(*loopFiber);
            }
            AsynPtr service = Create();
            RecordingHandler a(journal), b(journal);
            service->StartAsynMessage(&a, 1, 0);
            service->StartAsynMessage(&b, 2, 0);
            IStandInIntervalObject* interval = Interval();
            ASSERT_NE(interval, nullptr);
            std::size_t deliveredOnFiber = 0;
            bool first = true;
            a.action = [&](U32, U32) {
                if (!first)
                    return;
                first = false;
                OnAnotherFiber(loopFiber, [&] {
                    service->StartAsynMessage(&a, 3, 0);
                    if (how.pumps) {
                        const U32 ticks = interval->GetTickCount();
                        EXPECT_TRUE(PumpMessagesUntil(
                            [&] { return interval->GetTickCount() > ticks; }, 5000));
                    } else {
                        interval->FireTick();
                    }
                    deliveredOnFiber = journal.size();
                });
            };
            interval->FireTick();
            EXPECT_EQ(deliveredOnFiber, 1u) << "the tick on the fiber delivered nothing";
            EXPECT_EQ(journal, (Deliveries{{&a, 1, 0}, {&b, 2, 0}}));
            journal.clear();
            interval->FireTick();
            EXPECT_EQ(journal, (Deliveries{{&a, 3, 0}})) << "started on the fiber: the next tick";
            journal.clear();
            interval->FireTick();
            EXPECT_TRUE(journal.empty());
        }
    }
}

TEST_F(AsynTest, ReleaseFromAnotherFiberEndsTheServiceWhenTheTickUnwinds) {
    struct After {
        const char* name;
        bool ticks; // the fiber fires a tick after its Release, as a loop of its would
    } afters[] = {{"released on the fiber", false}, {"a tick on the fiber after it", true}};
    for (const FiberCase& c : kFiberCases) {
        for (const After& after : afters) {
            SCOPED_TRACE(std::string(c.name) + ", " + after.name);
            journal.clear();
            std::optional<ThreadAsFiber> loopFiber;
            if (c.loopOnAFiber) {
                loopFiber.emplace();
                ASSERT_TRUE(*loopFiber);
            }
            IStandInFactory* factory = components.Factory();
            const U32 givenBackBefore = factory->GetReleasedCount();
            AsynPtr service = Create();
            RecordingHandler a(journal), b(journal);
            service->StartAsynMessage(&a, 1, 0);
            service->StartAsynMessage(&b, 2, 0);
            IStandInIntervalObject* interval = Interval();
            ASSERT_NE(interval, nullptr);
            U32 givenBackOnFiber = ~0u;
            a.action = [&](U32, U32) {
                OnAnotherFiber(loopFiber, [&] {
                    service.release()->Release();
                    givenBackOnFiber = factory->GetReleasedCount() - givenBackBefore;
                    // Only while the timer is still there: once handed back it is gone.
                    if (after.ticks && givenBackOnFiber == 0)
                        interval->FireTick();
                });
            };
            {
                ScopedFreedBlockScribble scribble;
                interval->FireTick();
            }
            EXPECT_EQ(givenBackOnFiber, 0u) << "the timer stays while the tick runs";
            EXPECT_EQ(journal, (Deliveries{{&a, 1, 0}})) << "no handler after the release";
            EXPECT_EQ(factory->GetReleasedCount() - givenBackBefore, 1u)
                << "given back in the tick";

            // Nothing follows.
            PumpThreeTimerPeriods();
            EXPECT_EQ(journal.size(), 1u);
        }
    }
}
} // namespace
