#pragma once
// The asynchronous service as the client meets it: made by the real module, ticked by the
// stand-in interval object, its lines recorded from the stand-in log service.
#include "support/ModuleFixture.h"
#include "support/RecordingHandler.h"
#include "support/ReleasedPtr.h"
#include "support/TickCounter.h"
#include "win32/MessagePump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

typedef ReleasedPtr<ICommonAsynImpl> AsynPtr;

class AsynTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module.Loaded());
        ASSERT_NE(module.Log(), nullptr);
        ASSERT_NE(module.Factory(), nullptr);
        // The log service may outlive a fixture (the timer's thread data keeps Brenlow.dll
        // loaded), so every test starts from a silent switch.
        SetLevel(0);
    }

    void SetLevel(I32 level) { module.Log()->SetSwitchLevel("CommonAsyn", level); }

    AsynPtr Create() {
        return AsynPtr(module.CreateAs<ICommonAsynImpl>(quenfar::kCommonAsynClass));
    }

    // The timer the service took from the factory, if it still holds one.
    IStandInIntervalObject* Interval() {
        return static_cast<IStandInIntervalObject*>(module.Factory()->GetLastCreated());
    }

    // One tick, as the timer would bring it.
    void Tick() {
        IStandInIntervalObject* interval = Interval();
        ASSERT_NE(interval, nullptr);
        ASSERT_EQ(interval->FireTick(), 1);
    }

    // Pumps while a witness timer of the service's period ticks three times: long enough for
    // a tick of a timer that was not stopped to have come.
    void PumpThreeTimerPeriods() {
        auto* witness = static_cast<IStandInIntervalObject*>(module.Factory()->CreateModuleObject(
            nullptr, quenfar::kIntervalObjectModule, quenfar::kIntervalObjectClass));
        ASSERT_NE(witness, nullptr);
        TickCounter counter;
        witness->Start(50, &counter, 0, nullptr);
        EXPECT_TRUE(PumpMessagesUntil([&] { return counter.ticks >= 3; }, 5000));
        module.Factory()->ReleaseModuleObject(witness, 0);
    }

    std::vector<std::string> Lines() const {
        std::vector<std::string> texts;
        for (const LogLine& line : sink.Lines())
            texts.push_back(line.text);
        return texts;
    }

    QuenfarModule module;
    RecordingLogSink sink{module.Log()};
    std::vector<Delivery> journal;
};
