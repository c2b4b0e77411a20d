// DebugTrace and the debug settings path.
#include "frame/DebugIniPath.h"
#include "frame/DebugTrace.h"
#include "hostcommon/CSiblingModules.h"
#include "hostkit/DebugOutputCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {
TEST(DebugTrace, WritesTheFormattedLineAsItIs) {
    DebugOutputCapture capture;
    DebugTrace("handle %08x of %s", 0xABCu, "pool");
    DebugTrace("%s", std::string(5000, 'y').c_str());
    std::vector<std::string> lines = capture.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "handle 00000abc of pool");
    EXPECT_EQ(lines[1], std::string(1023, 'y'));
}

TEST(DebugIniPath, SitsBesideTheExecutableAndIsBuiltOnce) {
    const char* path = GetDebugIniPath();
    const std::string expected =
        CSiblingModules::HostDirectory() + "Config\\Original\\MorvexDebug.ini";
    EXPECT_STREQ(path, expected.c_str());

    // The cached buffer is answered again, not rebuilt: a mark left in it survives.
    char* buffer = const_cast<char*>(path);
    const std::string saved = buffer;
    buffer[0] = '#';
    const char* again = GetDebugIniPath();
    EXPECT_EQ(again, path);
    EXPECT_EQ(again[0], '#');
    buffer[0] = saved[0];
}
} // namespace
