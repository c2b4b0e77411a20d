// The message table: IDs, the null handler, both removals, the reserved value and the log lines.
#include "AsynFixture.h"

namespace {
typedef std::vector<std::string> Texts;

TEST_F(AsynTest, FirstIdsAreOneAndTwo) {
    AsynPtr service = Create();
    ASSERT_NE(service, nullptr);
    RecordingHandler a(journal), b(journal);
    EXPECT_EQ(service->StartAsynMessage(&a, 0, 0), 1u);
    EXPECT_EQ(service->StartAsynMessage(&b, 0, 0), 2u);
    EXPECT_TRUE(journal.empty());
}

TEST_F(AsynTest, NullHandlerAnswersZeroUsesNoIdAndStillCreatesTheTimer) {
    SetLevel(512);
    AsynPtr service = Create();
    EXPECT_EQ(service->StartAsynMessage(nullptr, 1, 2), 0u);
    EXPECT_EQ(Lines(), (Texts{"create interval object", "StartAsynMessage",
                              "StartAsynMessage pHandler == NULL"}));
    ASSERT_EQ(sink.Lines().size(), 3u);
    EXPECT_EQ(sink.Lines()[2].level, 128);
    EXPECT_EQ(module.Factory()->GetCreatedCount(), 1u);
    ASSERT_NE(Interval(), nullptr);
    EXPECT_TRUE(Interval()->IsRunning());

    RecordingHandler a(journal);
    EXPECT_EQ(service->StartAsynMessage(&a, 0, 0), 1u);
    EXPECT_EQ(module.Factory()->GetCreatedCount(), 1u);
}

TEST_F(AsynTest, ReservedQueryAlwaysAnswersZero) {
    AsynPtr service = Create();
    const U32 values[] = {0, 1, 0x6300001, 0xFFFFFFFF};
    for (U32 value : values)
        EXPECT_EQ(service->ReservedQuery(value), 0);
    for (U32 value : values) {
        service->SetReservedValue(value);
        for (U32 query : values)
            EXPECT_EQ(service->ReservedQuery(query), 0);
    }
}

TEST_F(AsynTest, RemovalByHandlerTakesAllItsMessagesAndNoOthers) {
    AsynPtr service = Create();
    RecordingHandler a(journal), b(journal), c(journal);
    // Interleaved IDs: A1 B2 A3 A4 C5 A6 B7.
    RecordingHandler* order[] = {&a, &b, &a, &a, &c, &a, &b};
    U32 value = 100;
    for (RecordingHandler* handler : order)
        service->StartAsynMessage(handler, value++, 0);
    SetLevel(512);
    EXPECT_EQ(service->RemoveMessageByEventObject(&a), 1);
    EXPECT_EQ(Lines(),
              (Texts{"Begin RemoveMessageByEventObjectpHandler = " + Hex(&a) + ",",
                     "remove unID = 1", "remove unID = 3", "remove unID = 4", "remove unID = 6",
                     "End RemoveMessageByEventObject pHandler = " + Hex(&a) + ","}));
    SetLevel(0);
    Tick();
    EXPECT_EQ(journal, (std::vector<Delivery>{{&b, 101, 0}, {&c, 104, 0}, {&b, 106, 0}}));
}

TEST_F(AsynTest, RemovalOfWhatIsNotPendingChangesNothing) {
    AsynPtr service = Create();
    RecordingHandler a(journal), b(journal);
    const U32 delivered = service->StartAsynMessage(&a, 1, 0);
    Tick();
    service->StartAsynMessage(&b, 2, 0);
    SetLevel(512);
    EXPECT_EQ(service->RemoveMessageByID(delivered), 1);
    EXPECT_EQ(service->RemoveMessageByID(0), 1);
    EXPECT_EQ(service->RemoveMessageByEventObject(&a), 1);
    EXPECT_EQ(Lines(), (Texts{"Begin RemoveMessageByID unID = 1", "End RemoveMessageByID unID = 1",
                              "Begin RemoveMessageByID unID = 0", "End RemoveMessageByID unID = 0",
                              "Begin RemoveMessageByEventObjectpHandler = " + Hex(&a) + ",",
                              "End RemoveMessageByEventObject pHandler = " + Hex(&a) + ","}));
    SetLevel(0);
    Tick();
    EXPECT_EQ(journal, (std::vector<Delivery>{{&a, 1, 0}, {&b, 2, 0}}));
}

TEST_F(AsynTest, RemovalByIdWritesItsThreeLines) {
    AsynPtr service = Create();
    RecordingHandler a(journal);
    const U32 id = service->StartAsynMessage(&a, 0, 0);
    SetLevel(512);
    EXPECT_EQ(service->RemoveMessageByID(id), 1);
    EXPECT_EQ(Lines(), (Texts{"Begin RemoveMessageByID unID = 1", "Remove unID = 1",
                              "End RemoveMessageByID unID = 1"}));
    Tick();
    EXPECT_TRUE(journal.empty());
}

TEST_F(AsynTest, StartWritesItsLinesInOrder) {
    SetLevel(512);
    AsynPtr service = Create();
    RecordingHandler a(journal), b(journal);
    service->StartAsynMessage(&a, 0, 0);
    service->StartAsynMessage(&b, 0, 0);
    EXPECT_EQ(Lines(),
              (Texts{"create interval object", "StartAsynMessage", "GetEmptyID unID = 1",
                     "AddAsynMessage unID = 1, Handler = " + Hex(&a), "interval object has created",
                     "StartAsynMessage", "GetEmptyID unID = 2",
                     "AddAsynMessage unID = 2, Handler = " + Hex(&b)}));
    for (const LogLine& line : sink.Lines()) {
        EXPECT_EQ(line.switchName, "CommonAsyn");
        EXPECT_EQ(line.prefix, "CCommonAsynImpl ----");
        EXPECT_EQ(line.level, 512);
    }
}

// One session of every kind of line, seen at several switch levels.
TEST(AsynLogLevels, SwitchLevelFiltersEveryLine) {
    struct Case {
        I32 level;
        bool setAfterCreation;
    } cases[] = {{0, false},   {127, false}, {128, false}, {511, true},
                 {512, false}, {512, true},  {-512, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) +
                     (c.setAfterCreation ? " set after creation" : ""));
        QuenfarModule module;
        RecordingLogSink sink(module.Log());
        std::vector<Delivery> journal;
        RecordingHandler a(journal);
        if (!c.setAfterCreation)
            module.Log()->SetSwitchLevel("CommonAsyn", c.level);
        AsynPtr service(module.CreateAs<ICommonAsynImpl>(quenfar::kCommonAsynClass));
        if (c.setAfterCreation)
            module.Log()->SetSwitchLevel("CommonAsyn", c.level);

        module.Factory()->SetFailCreate(1);
        service->StartAsynMessage(&a, 0, 0);
        module.Factory()->SetFailCreate(0);
        service->StartAsynMessage(nullptr, 0, 0);
        service->RemoveMessageByID(1);
        service.reset();

        const std::vector<LogLine> all = {
            {"", "", "create interval failed", 128},
            {"", "", "StartAsynMessage", 512},
            {"", "", "GetEmptyID unID = 1", 512},
            {"", "", "AddAsynMessage unID = 1, Handler = " + Hex(&a), 512},
            {"", "", "create interval object", 512},
            {"", "", "StartAsynMessage", 512},
            {"", "", "StartAsynMessage pHandler == NULL", 128},
            {"", "", "Begin RemoveMessageByID unID = 1", 512},
            {"", "", "Remove unID = 1", 512},
            {"", "", "End RemoveMessageByID unID = 1", 512},
            {"", "", "begin ReleaseInterObject", 512},
            {"", "", "stop interval", 512},
            {"", "", "end ReleaseInterObject", 512},
        };
        std::vector<std::string> expected;
        for (const LogLine& line : all)
            if (c.level >= line.level)
                expected.push_back(std::to_string(line.level) + " " + line.text);
        std::vector<std::string> seen;
        for (const LogLine& line : sink.Lines())
            seen.push_back(std::to_string(line.level) + " " + line.text);
        EXPECT_EQ(seen, expected);
    }
}
} // namespace
