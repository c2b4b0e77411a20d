// Level filtering, the line cut and withdrawal of the log helper against the stand-in service.
#include "frame/LogHelpImpl.h"
#include "support/RecordingLogSink.h"
#include "support/StandInComponents.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
class Probe final : public LogHelpImpl<Probe> {
public:
    static constexpr char kClassName[] = "Probe";
};

class LogHelpTest : public ::testing::Test {
protected:
    CClientComponents& components = StandInComponents::ForProcess();
    RecordingLogSink sink{components.Log()};
};

TEST_F(LogHelpTest, SwitchLevelDecidesWhichLinesAreWritten) {
    struct Case {
        I32 level;
        bool error;
        bool trace;
    } cases[] = {{0, false, false},   {-1, false, false},  {-600, false, false},
                 {127, false, false}, {128, true, false},  {511, true, false},
                 {512, true, true},   {100000, true, true}};
    ASSERT_NE(components.Log(), nullptr);
    Probe probe;
    probe.OpenLogSwitch("LevelProbe");
    for (const Case& c : cases) {
        components.Log()->SetSwitchLevel("LevelProbe", c.level);
        sink.Clear();
        probe.LogError("error %d", c.level);
        probe.LogTrace("trace %d", c.level);
        std::vector<LogLine> lines = sink.Lines();
        size_t expected = (c.error ? 1 : 0) + (c.trace ? 1 : 0);
        ASSERT_EQ(lines.size(), expected) << "level " << c.level;
        if (c.error) {
            EXPECT_EQ(lines[0].text, "error " + std::to_string(c.level));
            EXPECT_EQ(lines[0].level, 128);
        }
        if (c.trace) {
            EXPECT_EQ(lines[1].text, "trace " + std::to_string(c.level));
            EXPECT_EQ(lines[1].level, 512);
        }
    }
}

TEST_F(LogHelpTest, LinesCarryTheSwitchAndPrefix) {
    components.Log()->SetSwitchLevel("Prefixed", 512);
    Probe probe;
    probe.OpenLogSwitch("Prefixed");
    probe.SetLogPrefix("Probe ----");
    probe.LogTrace("value=%08x", 0x1Fu);
    ASSERT_EQ(sink.Lines().size(), 1u);
    const LogLine line = sink.Lines()[0];
    EXPECT_EQ(line.switchName, "Prefixed");
    EXPECT_EQ(line.prefix, "Probe ----");
    EXPECT_EQ(line.text, "value=0000001f");
    EXPECT_EQ(probe.GetSwitchName(), "Prefixed");
    EXPECT_TRUE(probe.IsSwitchOpened());
    EXPECT_NE(probe.GetSwitchHandle(), 0u);
}

TEST_F(LogHelpTest, LongLineIsCutAt1023Characters) {
    components.Log()->SetSwitchLevel("Long", 512);
    Probe probe;
    probe.OpenLogSwitch("Long");
    const std::string text(5000, 'x');
    probe.LogTrace("%s", text.c_str());
    ASSERT_EQ(sink.Lines().size(), 1u);
    EXPECT_EQ(sink.Lines()[0].text, std::string(1023, 'x'));
}

TEST_F(LogHelpTest, NullNameLeavesTheHelperUnopened) {
    Probe probe;
    probe.OpenLogSwitch(nullptr);
    EXPECT_FALSE(probe.IsSwitchOpened());
    EXPECT_EQ(probe.GetSwitchHandle(), 0u);
    EXPECT_EQ(probe.GetSwitchName(), "DefaultSwitch");
    probe.LogError("never");
    EXPECT_TRUE(sink.Lines().empty());
}

TEST_F(LogHelpTest, LevelFollowsChangesAndStopsAtDestruction) {
    components.Log()->SetSwitchLevel("Follow", 128);
    auto probe = std::make_unique<Probe>();
    probe->OpenLogSwitch("Follow");
    EXPECT_EQ(probe->GetLogLevel(), 128);
    components.Log()->SetSwitchLevel("Follow", 512);
    EXPECT_EQ(probe->GetLogLevel(), 512);
    EXPECT_EQ(components.Log()->CountLevelChangeAware("Follow"), 1u);
    probe.reset();
    EXPECT_EQ(components.Log()->CountLevelChangeAware("Follow"), 0u);
    components.Log()->SetSwitchLevel("Follow", 0); // reaches nobody
}
} // namespace
