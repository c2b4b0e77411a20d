#pragma once
// The service made here from the module's code, ticked by the stand-in interval object; the
// factory and the log service stay loaded for the whole process.
#include "asyn/CCommonAsynImpl.h"
#include "support/RecordingHandler.h"
#include "support/RecordingLogSink.h"
#include "support/ReleasedPtr.h"
#include "support/StandInComponents.h"
#include "support/TickCounter.h"
#include "win32/MessagePump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

typedef ReleasedPtr<CCommonAsynImpl> AsynPtr;

class AsynTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(components.Log(), nullptr);
        ASSERT_NE(components.Factory(), nullptr);
        SetLevel(0);
    }

    void SetLevel(I32 level) { components.Log()->SetSwitchLevel("CommonAsyn", level); }

    AsynPtr Create() { return AsynPtr(new CCommonAsynImpl()); }

    // The timer the service took from the factory, if it still holds one.
    IStandInIntervalObject* Interval() {
        return static_cast<IStandInIntervalObject*>(components.Factory()->GetLastCreated());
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
        IStandInFactory* factory = components.Factory();
        auto* witness = static_cast<IStandInIntervalObject*>(factory->CreateModuleObject(
            nullptr, quenfar::kIntervalObjectModule, quenfar::kIntervalObjectClass));
        ASSERT_NE(witness, nullptr);
        TickCounter counter;
        witness->Start(50, &counter, 0, nullptr);
        EXPECT_TRUE(PumpMessagesUntil([&] { return counter.ticks >= 3; }, 5000));
        factory->ReleaseModuleObject(witness, 0);
    }

    static void SetLastId(CCommonAsynImpl* service, U32 lastId) {
        service->SetLastIdForTesting(lastId);
    }

    std::vector<std::string> Lines() const {
        std::vector<std::string> texts;
        for (const LogLine& line : sink.Lines())
            texts.push_back(line.text);
        return texts;
    }

    CClientComponents& components = StandInComponents::ForProcess();
    RecordingLogSink sink{components.Log()};
    std::vector<Delivery> journal;
};
