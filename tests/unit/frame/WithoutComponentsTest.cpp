// The module's code in a process where the client never loaded its log and factory modules.
#include "frame/HostServices.h"
#include "frame/LogHelpImpl.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {
class Probe final : public LogHelpImpl<Probe> {
public:
    static constexpr char kClassName[] = "Probe";
};

class WithoutComponents : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::GetModuleHandleA("Brenlow.dll"), nullptr);
        ASSERT_EQ(::GetModuleHandleA("dorvane.dll"), nullptr);
    }
};

TEST_F(WithoutComponents, HostServicesFindNothingAndReleaseNothing) {
    EXPECT_EQ(GetObjectFactory(), nullptr);
    EXPECT_EQ(GetLogService(), nullptr);
    EXPECT_EQ(ReleaseFactoryObject(nullptr), 0);
    // With no factory there is nobody to give an object to; it is never touched.
    EXPECT_EQ(ReleaseFactoryObject(reinterpret_cast<ILogicObject*>(0x10)), 0);
}

using LogHelpWithoutService = WithoutComponents;

TEST_F(LogHelpWithoutService, StaysSilentAndUnopened) {
    Probe probe;
    probe.OpenLogSwitch("Nobody");
    EXPECT_FALSE(probe.IsSwitchOpened());
    EXPECT_EQ(probe.GetSwitchName(), "DefaultSwitch");
    EXPECT_EQ(probe.GetLogLevel(), 0);
    probe.LogError("dropped");
}
} // namespace
