// The stand-in client components the other suites lean on: the factory's ownership counts,
// the interval object's real timer on this thread's message loop, and the host context.
#include "hostkit/CHostContext.h"
#include "support/ModuleFixture.h"

#include <gtest/gtest.h>

namespace {
class CountingSink : public IIntervalEvent2 {
public:
    U32 GetEventVersion() override { return 1; }
    I32 OnInterval(U32) override {
        ++ticks;
        return 1;
    }
    int ticks = 0;
};

IStandInIntervalObject* MakeInterval(IStandInFactory* factory) {
    return static_cast<IStandInIntervalObject*>(
        factory->CreateModuleObject(nullptr, "Brenlow.dll", quenfar::kIntervalObjectClass));
}

TEST(StandInFactory, CountsWhatItMakesAndTakesBackOnlyItsOwn) {
    QuenfarModule module;
    IStandInFactory* factory = module.Factory();
    ASSERT_NE(factory, nullptr);
    const U32 created = factory->GetCreatedCount();
    const U32 released = factory->GetReleasedCount();
    IStandInIntervalObject* interval = MakeInterval(factory);
    ASSERT_NE(interval, nullptr);
    EXPECT_EQ(factory->GetCreatedCount(), created + 1);
    EXPECT_EQ(factory->GetLastCreated(), interval);

    CountingSink stranger;
    EXPECT_EQ(factory->ReleaseModuleObject(reinterpret_cast<ILogicObject*>(&stranger), 0), 0);
    EXPECT_EQ(factory->ReleaseModuleObject(interval, 0), 1);
    EXPECT_EQ(factory->GetReleasedCount(), released + 1);
    EXPECT_EQ(factory->ReleaseModuleObject(interval, 0), 0) << "taken back twice";

    factory->SetFailCreate(1);
    EXPECT_EQ(MakeInterval(factory), nullptr);
    factory->SetFailCreate(0);
    EXPECT_EQ(factory->CreateModuleObject(nullptr, "Absent.dll", 1), nullptr);
}

TEST(StandInInterval, TicksFromTheMessageLoopUntilStopped) {
    QuenfarModule module;
    IStandInIntervalObject* interval = MakeInterval(module.Factory());
    ASSERT_NE(interval, nullptr);
    CountingSink sink;
    EXPECT_EQ(interval->FireTick(), 0) << "not started";
    interval->Start(10, &sink, 0, nullptr);
    EXPECT_EQ(interval->GetPeriod(), 10u);
    EXPECT_TRUE(PumpMessagesUntil([&] { return sink.ticks >= 3; }, 5000));

    interval->Stop();
    EXPECT_EQ(interval->IsRunning(), 0);
    const int seen = sink.ticks;
    PumpMessagesUntil([] { return false; }, 60);
    EXPECT_EQ(sink.ticks, seen) << "a tick after Stop";
    module.Factory()->ReleaseModuleObject(interval, 0);
}

TEST(HostContext, CreatesFromSiblingModulesAndRefusesPathsOutsideItsFolder) {
    CHostContext host;
    ILogicObject* interval = host.CreateModuleObject(nullptr, "Brenlow.dll", 0x4001002);
    ASSERT_NE(interval, nullptr);
    EXPECT_EQ(interval->GetClassID(), 0x4001002u);
    interval->Release();
    EXPECT_EQ(host.CreateModuleObject(nullptr, "Brenlow.dll", 0x4001003), nullptr);
    const char* refused[] = {"Absent.dll", "..\\bin\\Brenlow.dll", "C:\\windows\\Brenlow.dll",
                             "\\Brenlow.dll", "", nullptr};
    for (const char* path : refused)
        EXPECT_EQ(host.CreateModuleObject(nullptr, path, 0x4001002), nullptr)
            << (path ? path : "(null)");
    EXPECT_EQ(host.GetGlobalInterfaceManager(), nullptr);
}
} // namespace
