// The stand-in client components the other suites lean on: the factory's ownership counts,
// the interval object's real timer on this thread's message loop, and the host context.
#include "hostkit/CHostContext.h"
#include "support/StandInComponents.h"
#include "support/TickCounter.h"
#include "win32/MessagePump.h"

#include <gtest/gtest.h>

namespace {

IStandInIntervalObject* MakeInterval(IStandInFactory* factory) {
    return static_cast<IStandInIntervalObject*>(
        factory->CreateModuleObject(nullptr, "Brenlow.dll", quenfar::kIntervalObjectClass));
}

TEST(StandInFactory, CountsWhatItMakesAndTakesBackOnlyItsOwn) {
    IStandInFactory* factory = StandInComponents::ForProcess().Factory();
    ASSERT_NE(factory, nullptr);
    const U32 created = factory->GetCreatedCount();
    const U32 released = factory->GetReleasedCount();
    IStandInIntervalObject* interval = MakeInterval(factory);
    ASSERT_NE(interval, nullptr);
    EXPECT_EQ(factory->GetCreatedCount(), created + 1);
    EXPECT_EQ(factory->GetLastCreated(), interval);

    TickCounter stranger;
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
    IStandInFactory* factory = StandInComponents::ForProcess().Factory();
    IStandInIntervalObject* interval = MakeInterval(factory);
    IStandInIntervalObject* witness = MakeInterval(factory);
    ASSERT_NE(interval, nullptr);
    ASSERT_NE(witness, nullptr);
    TickCounter sink;
    EXPECT_EQ(interval->FireTick(), 0) << "not started";
    interval->Start(10, &sink, 0, nullptr);
    EXPECT_EQ(interval->GetPeriod(), 10u);
    EXPECT_TRUE(PumpMessagesUntil([&] { return sink.ticks >= 3; }, 5000));

    interval->Stop();
    EXPECT_EQ(interval->IsRunning(), 0);
    const int seen = sink.ticks;
    // A timer of the same period keeps ticking: three of its ticks, none of the stopped one.
    TickCounter witnessed;
    witness->Start(10, &witnessed, 0, nullptr);
    EXPECT_TRUE(PumpMessagesUntil([&] { return witnessed.ticks >= 3; }, 5000));
    EXPECT_EQ(sink.ticks, seen) << "a tick after Stop";
    factory->ReleaseModuleObject(witness, 0);
    factory->ReleaseModuleObject(interval, 0);
}

TEST(HostContext, CreatesFromSiblingModulesAndRefusesPathsOutsideItsFolder) {
    CHostContext host;
    ILogicObject* interval = host.CreateModuleObject(nullptr, "Brenlow.dll", 0x4001002);
    ASSERT_NE(interval, nullptr);
    EXPECT_EQ(interval->GetClassID(), 0x4001002u);
    interval->Release();
    EXPECT_EQ(host.CreateModuleObject(nullptr, "Brenlow.dll", 0x4001003), nullptr);
    const char* refused[] = {
        "Absent.dll", "..\\bin\\Brenlow.dll", "C:\\windows\\Brenlow.dll", "\\Brenlow.dll", "",
        nullptr};
    for (const char* path : refused)
        EXPECT_EQ(host.CreateModuleObject(nullptr, path, 0x4001002), nullptr)
            << (path ? path : "(null)");
    EXPECT_EQ(host.GetGlobalInterfaceManager(), nullptr);
}
} // namespace
