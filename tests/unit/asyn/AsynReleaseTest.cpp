// The client releasing the service from inside a handler, during the tick that delivers to it.
// Freed blocks are scribbled over meanwhile: a tick that read the service after its destruction
// would fault here instead of finding contents that still look right.
#include "AsynUnitFixture.h"
#include "support/ScopedFreedBlockScribble.h"

namespace {
typedef std::vector<Delivery> Deliveries;

TEST_F(AsynTest, ReleaseDuringATickEndsTheServiceWhenTheTickUnwinds) {
    struct Case {
        const char* name;
        // The handler brings a tick inside this one before its release and another after it,
        // as a handler that pumps messages would.
        bool ticksInside;
    } cases[] = {{"released by the handler", false}, {"ticks brought inside the handler", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        journal.clear();
        IStandInFactory* factory = components.Factory();
        const U32 givenBackBefore = factory->GetReleasedCount();
        AsynPtr service = Create();
        RecordingHandler a(journal), b(journal);
        service->StartAsynMessage(&a, 1, 0);
        service->StartAsynMessage(&b, 2, 0);
        service->StartAsynMessage(&a, 3, 0);
        IStandInIntervalObject* interval = Interval();
        ASSERT_NE(interval, nullptr);
        U32 givenBackInHandler = 0;
        a.action = [&](U32, U32) {
            if (c.ticksInside)
                interval->FireTick();
            service.release()->Release();
            if (c.ticksInside)
                interval->FireTick();
            givenBackInHandler = factory->GetReleasedCount() - givenBackBefore;
        };
        {
            ScopedFreedBlockScribble scribble;
            // The interval object is handed back from inside this call: not touched after it.
            interval->FireTick();
        }
        EXPECT_EQ(journal, (Deliveries{{&a, 1, 0}})) << "no handler after the release";
        EXPECT_EQ(givenBackInHandler, 0u) << "the timer stays while the tick runs";
        EXPECT_EQ(factory->GetReleasedCount() - givenBackBefore, 1u) << "given back in the tick";

        // Nothing follows.
        PumpThreeTimerPeriods();
        EXPECT_EQ(journal.size(), 1u);
        EXPECT_EQ(factory->GetReleasedCount() - givenBackBefore, 2u) << "the witness alone";
    }
}
} // namespace
