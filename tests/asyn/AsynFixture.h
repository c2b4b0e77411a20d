#pragma once
// The asynchronous service as the client meets it: made by the real module, ticked by the
// stand-in interval object, its lines recorded from the stand-in log service.
#include "asyn/CCommonAsynImpl.h"
#include "support/ModuleFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct Delivery {
    IAsynEvent* handler;
    U32 param1;
    U32 param2;
    bool operator==(const Delivery& other) const {
        return handler == other.handler && param1 == other.param1 && param2 == other.param2;
    }
};

// Writes every call into a journal shared by all handlers of a test, then runs its action.
class RecordingHandler : public IAsynEvent {
public:
    explicit RecordingHandler(std::vector<Delivery>& journal) : journal_(journal) {}
    U32 GetEventVersion() override { return 1; }
    I32 OnAsyn(U32 param1, U32 param2) override {
        journal_.push_back(Delivery{this, param1, param2});
        if (action)
            action(param1, param2);
        return 1;
    }
    std::function<void(U32, U32)> action;

private:
    std::vector<Delivery>& journal_;
};

struct ReleaseObject {
    void operator()(IObject* object) const { object->Release(); }
};
typedef std::unique_ptr<ICommonAsynImpl, ReleaseObject> AsynPtr;

inline std::string Hex(const void* pointer) {
    char text[16];
    snprintf(text, sizeof text, "0x%08x", static_cast<U32>(reinterpret_cast<uintptr_t>(pointer)));
    return text;
}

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

    static void SetLastId(ICommonAsynImpl* service, U32 lastId) {
        static_cast<CCommonAsynImpl*>(service)->SetLastIdForTest(lastId);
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
