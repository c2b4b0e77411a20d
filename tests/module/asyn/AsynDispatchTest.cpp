// Delivery on the ticks of the interval object, removals during a tick, and the timer's life.
#include "AsynFixture.h"

#include <windows.h>

namespace {
typedef std::vector<std::string> Texts;
typedef std::vector<Delivery> Deliveries;

TEST_F(AsynTest, FirstStartCreatesAndStartsTheTimerOnce) {
    AsynPtr service = Create();
    EXPECT_EQ(module.Factory()->GetCreatedCount(), 0u);
    RecordingHandler a(journal);
    service->StartAsynMessage(&a, 0, 0);
    service->StartAsynMessage(&a, 0, 0);
    EXPECT_EQ(module.Factory()->GetCreatedCount(), 1u);
    IStandInIntervalObject* interval = Interval();
    ASSERT_NE(interval, nullptr);
    EXPECT_EQ(interval->GetClassID(), quenfar::kIntervalObjectClass);
    EXPECT_TRUE(interval->IsRunning());
    EXPECT_EQ(interval->GetPeriod(), 50u);
}

TEST_F(AsynTest, TickOnAnEmptyTableCallsNothingAndWritesNothing) {
    AsynPtr service = Create();
    service->StartAsynMessage(nullptr, 0, 0); // creates the timer, stores nothing
    SetLevel(512);
    sink.Clear();
    Tick();
    Tick();
    EXPECT_TRUE(sink.Lines().empty());
    EXPECT_TRUE(journal.empty());
}

TEST_F(AsynTest, MessageRemovedBeforeTheTickIsNotDelivered) {
    AsynPtr service = Create();
    RecordingHandler a(journal), b(journal);
    service->StartAsynMessage(&a, 1, 0);
    const U32 withdrawn = service->StartAsynMessage(&b, 2, 0);
    service->StartAsynMessage(&a, 3, 0);
    service->RemoveMessageByID(withdrawn);
    Tick();
    EXPECT_EQ(journal, (Deliveries{{&a, 1, 0}, {&a, 3, 0}}));
}

// What a handler does to the table from inside OnAsyn, and what the tick delivers then.
TEST(AsynInsideHandler, RemovalsDecideWhatTheTickStillDelivers) {
    struct Case {
        const char* name;
        // Run by the first message's handler while it is being delivered.
        std::function<void(ICommonAsynImpl*, RecordingHandler*, RecordingHandler*)> during;
        std::vector<U32> delivered; // param1 of each delivery, in order
    } cases[] = {
        {"a later message by ID",
         [](ICommonAsynImpl* s, RecordingHandler*, RecordingHandler*) { s->RemoveMessageByID(3); },
         {1, 2, 4}},
        {"its own message by ID",
         [](ICommonAsynImpl* s, RecordingHandler*, RecordingHandler*) { s->RemoveMessageByID(1); },
         {1, 2, 3, 4}},
        {"its own messages by handler",
         [](ICommonAsynImpl* s, RecordingHandler* self, RecordingHandler*) {
             s->RemoveMessageByEventObject(self);
         },
         {1, 2, 4}},
        {"the other handler's messages by handler",
         [](ICommonAsynImpl* s, RecordingHandler*, RecordingHandler* other) {
             s->RemoveMessageByEventObject(other);
         },
         {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuenfarModule local;
        std::vector<Delivery> calls;
        AsynPtr service(local.CreateAs<ICommonAsynImpl>(quenfar::kCommonAsynClass));
        RecordingHandler a(calls), b(calls);
        // A1 B2 A3 B4
        service->StartAsynMessage(&a, 1, 0);
        service->StartAsynMessage(&b, 2, 0);
        service->StartAsynMessage(&a, 3, 0);
        service->StartAsynMessage(&b, 4, 0);
        bool first = true;
        a.action = [&](U32, U32) {
            if (first)
                c.during(service.get(), &a, &b);
            first = false;
        };
        auto* interval = static_cast<IStandInIntervalObject*>(local.Factory()->GetLastCreated());
        ASSERT_NE(interval, nullptr);
        interval->FireTick();
        std::vector<U32> seen;
        for (const Delivery& call : calls)
            seen.push_back(call.param1);
        EXPECT_EQ(seen, c.delivered);
        calls.clear();
        interval->FireTick();
        EXPECT_TRUE(calls.empty()) << "nothing is left for the next tick";
    }
}

TEST_F(AsynTest, HandlerRemovingItsOwnMessageStillWritesTheRemoveLine) {
    AsynPtr service = Create();
    RecordingHandler a(journal);
    const U32 id = service->StartAsynMessage(&a, 0, 0);
    a.action = [&](U32, U32) { service->RemoveMessageByID(id); };
    SetLevel(512);
    Tick();
    EXPECT_EQ(Lines(), (Texts{"Find Handler = " + Hex(&a) + ", call OnAsyn",
                              "Begin RemoveMessageByID unID = 1", "Remove unID = 1",
                              "End RemoveMessageByID unID = 1", "remove unID = 1"}));
    EXPECT_EQ(journal.size(), 1u);
}

TEST_F(AsynTest, MessageStartedDuringATickWaitsForTheNextTick) {
    AsynPtr service = Create();
    RecordingHandler chain(journal), other(journal);
    // The chain handler starts a successor on each delivery, up to value 4.
    chain.action = [&](U32 value, U32) {
        if (value < 4)
            service->StartAsynMessage(&chain, value + 1, 0);
    };
    service->StartAsynMessage(&chain, 1, 0);
    service->StartAsynMessage(&other, 100, 0);
    Tick();
    EXPECT_EQ(journal, (Deliveries{{&chain, 1, 0}, {&other, 100, 0}}));
    for (U32 value = 2; value <= 4; ++value) {
        journal.clear();
        Tick();
        EXPECT_EQ(journal, (Deliveries{{&chain, value, 0}})) << "tick " << value;
    }
    journal.clear();
    Tick();
    EXPECT_TRUE(journal.empty());
}

TEST_F(AsynTest, TickBroughtInsideATickDeliversNothingTwice) {
    AsynPtr service = Create();
    RecordingHandler a(journal), b(journal);
    service->StartAsynMessage(&a, 1, 0);
    service->StartAsynMessage(&b, 2, 0);
    // As if the handler ran a message loop and the timer came due meanwhile.
    bool nested = false;
    a.action = [&](U32, U32) {
        if (!nested) {
            nested = true;
            Interval()->FireTick();
        }
    };
    Tick();
    EXPECT_EQ(journal, (Deliveries{{&a, 1, 0}, {&b, 2, 0}}));
}

TEST_F(AsynTest, ReleaseWithPendingMessagesCallsNoHandlerAndGivesTheTimerBack) {
    AsynPtr service = Create();
    RecordingHandler a(journal);
    service->StartAsynMessage(&a, 1, 0);
    service->StartAsynMessage(&a, 2, 0);
    ASSERT_NE(Interval(), nullptr);
    SetLevel(512);
    sink.Clear();
    service.reset();
    EXPECT_EQ(Lines(),
              (Texts{"begin ReleaseInterObject", "stop interval", "end ReleaseInterObject"}));
    EXPECT_EQ(module.Factory()->GetReleasedCount(), 1u);
    EXPECT_EQ(Interval(), nullptr);
    // No tick follows.
    PumpThreeTimerPeriods();
    EXPECT_TRUE(journal.empty());
}

TEST_F(AsynTest, ReleaseWithoutTimerWritesOnlyTheFrame) {
    AsynPtr service = Create();
    SetLevel(512);
    service.reset();
    EXPECT_EQ(Lines(), (Texts{"begin ReleaseInterObject", "end ReleaseInterObject"}));
    EXPECT_EQ(module.Factory()->GetReleasedCount(), 0u);
}

TEST_F(AsynTest, FailedCreationIsRetriedOnTheNextStart) {
    SetLevel(128);
    AsynPtr service = Create();
    RecordingHandler a(journal);
    module.Factory()->SetFailCreate(1);
    EXPECT_EQ(service->StartAsynMessage(&a, 1, 0), 1u);
    EXPECT_EQ(service->StartAsynMessage(&a, 2, 0), 2u);
    EXPECT_EQ(Lines(), (Texts{"create interval failed", "create interval failed"}));
    EXPECT_EQ(Interval(), nullptr);

    module.Factory()->SetFailCreate(0);
    EXPECT_EQ(service->StartAsynMessage(&a, 3, 0), 3u);
    EXPECT_EQ(module.Factory()->GetCreatedCount(), 1u);
    Tick();
    EXPECT_EQ(journal, (Deliveries{{&a, 1, 0}, {&a, 2, 0}, {&a, 3, 0}}));
}

TEST(AsynWithoutFactory, StartStillHandsOutIdsAndReleaseIsClean) {
    QuenfarModule alone(false);
    ASSERT_TRUE(alone.Loaded());
    std::vector<Delivery> journal;
    RecordingHandler a(journal);
    AsynPtr service(alone.CreateAs<ICommonAsynImpl>(quenfar::kCommonAsynClass));
    ASSERT_NE(service, nullptr);
    for (U32 expected = 1; expected <= 3; ++expected)
        EXPECT_EQ(service->StartAsynMessage(&a, expected, 0), expected);
    EXPECT_EQ(service->StartAsynMessage(nullptr, 0, 0), 0u);
    EXPECT_EQ(service->RemoveMessageByID(2), 1);
    service.reset();
    EXPECT_TRUE(journal.empty());
}

TEST_F(AsynTest, RealTimerDeliversOnTheClientsMessageLoop) {
    AsynPtr service = Create();
    RecordingHandler a(journal), b(journal);
    service->StartAsynMessage(&a, 1, 0);
    service->StartAsynMessage(&b, 2, 0);
    const U32 withdrawn = service->StartAsynMessage(&a, 3, 0);
    service->StartAsynMessage(&b, 4, 0);
    service->RemoveMessageByID(withdrawn);
    EXPECT_TRUE(journal.empty()) << "nothing is delivered before a tick";
    ASSERT_TRUE(PumpMessagesUntil([&] { return journal.size() >= 3; }, 3000));
    EXPECT_EQ(journal, (Deliveries{{&a, 1, 0}, {&b, 2, 0}, {&b, 4, 0}}));
    EXPECT_GE(Interval()->GetTickCount(), 1u);
}
} // namespace
