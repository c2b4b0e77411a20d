// The logic object template: host context, its hook, and the two ways into the host.
#include "frame/HostServices.h"
#include "frame/ILogicObjectImpl.h"
#include "support/StandInComponents.h"
#include "win32/ManualEvent.h"
#include "win32/UniqueHandle.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

namespace {
class IProbe : public ILogicObject {
public:
    virtual void Touch() = 0;
};

class Probe : public ILogicObjectImpl<0x77, 1, Probe, IProbe> {
public:
    static constexpr char kClassName[] = "Probe";
    void Touch() override {}
    void OnContextSet() override { ++hooks; }
    int hooks = 0;
};

class RecordingHost : public IHostContext {
public:
    ILogicObject* CreateModuleObject(ILogicObject* requester, const char* module,
                                     U32 classId) override {
        ++creates;
        lastRequester = requester;
        lastModule = module;
        lastClass = classId;
        return answer;
    }
    IGlobalInterfaceManager* GetGlobalInterfaceManager() override {
        ++managerQueries;
        return manager;
    }
    ILogicObject* answer = nullptr;
    IGlobalInterfaceManager* manager = nullptr;
    ILogicObject* lastRequester = nullptr;
    std::string lastModule;
    U32 lastClass = 0;
    int creates = 0;
    int managerQueries = 0;
};

TEST(LogicObject, ContextHookRunsOnEverySetAndKeepsTheLast) {
    Probe probe;
    RecordingHost first, second;
    probe.SetContext(&first);
    probe.SetContext(&second);
    EXPECT_EQ(probe.hooks, 2);
    IHostContext* context = nullptr;
    ASSERT_TRUE(probe.GetContext(context));
    EXPECT_EQ(context, &second);
    EXPECT_EQ(first.creates + first.managerQueries + second.creates + second.managerQueries, 0);
}

TEST(LogicObject, WithoutContextEveryHelperAnswersFalseAndTouchesNothing) {
    Probe probe;
    RecordingHost host;
    probe.SetContext(&host);
    probe.SetContext(nullptr);
    EXPECT_EQ(probe.hooks, 2);

    IHostContext* context = &host;
    EXPECT_FALSE(probe.GetContext(context));
    EXPECT_EQ(context, &host);
    ILogicObject* object = &probe;
    EXPECT_FALSE(probe.CreateHostObject("X.dll", 1, object));
    EXPECT_EQ(object, &probe);
    auto* manager = reinterpret_cast<IGlobalInterfaceManager*>(&host);
    EXPECT_FALSE(probe.QueryInterfaceManager(manager));
    EXPECT_EQ(manager, reinterpret_cast<IGlobalInterfaceManager*>(&host));
    EXPECT_EQ(host.creates + host.managerQueries, 0);
}

TEST(LogicObject, CreateHostObjectNamesTheRequesterAndKeepsOutOnNull) {
    Probe probe, made;
    RecordingHost host;
    probe.SetContext(&host);

    ILogicObject* object = nullptr;
    EXPECT_FALSE(probe.CreateHostObject("Oskary\\Feltany.dll", 0x800D, object));
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(host.lastRequester, static_cast<IProbe*>(&probe));
    EXPECT_EQ(host.lastModule, "Oskary\\Feltany.dll");
    EXPECT_EQ(host.lastClass, 0x800Du);

    host.answer = &made;
    EXPECT_TRUE(probe.CreateHostObject("Plinket.dll", 0xA005, object));
    EXPECT_EQ(object, &made);
}

TEST(LogicObject, QueryInterfaceManagerWritesNullAndAnswersFalse) {
    Probe probe;
    RecordingHost host;
    probe.SetContext(&host);
    auto* manager = reinterpret_cast<IGlobalInterfaceManager*>(&host);
    EXPECT_FALSE(probe.QueryInterfaceManager(manager));
    EXPECT_EQ(manager, nullptr);

    host.manager = reinterpret_cast<IGlobalInterfaceManager*>(&probe);
    EXPECT_TRUE(probe.QueryInterfaceManager(manager));
    EXPECT_EQ(manager, host.manager);
}

TEST(LogicObject, ReleaseWithoutContextCallsNoHost) {
    Probe* probe = new Probe();
    EXPECT_EQ(probe->GetVersion(), 1u);
    EXPECT_EQ(probe->GetClassID(), 0x77u);
    probe->Release();
}

TEST(HostServices, FactoryIsFoundOnceAndTakesBackOnlyRealObjects) {
    CClientComponents& components = StandInComponents::ForProcess();
    ASSERT_NE(components.Factory(), nullptr);
    EXPECT_EQ(GetObjectFactory(), components.Factory());
    EXPECT_EQ(GetLogService(), components.Log());
    EXPECT_EQ(ReleaseFactoryObject(nullptr), 0);

    ILogicObject* interval = GetObjectFactory()->CreateModuleObject(nullptr, g_intervalClass.module,
                                                                    g_intervalClass.classId);
    ASSERT_NE(interval, nullptr);
    EXPECT_EQ(interval->GetClassID(), 0x4001002u);
    const U32 released = components.Factory()->GetReleasedCount();
    EXPECT_EQ(ReleaseFactoryObject(interval), 1);
    EXPECT_EQ(components.Factory()->GetReleasedCount(), released + 1);
}

struct FirstUse {
    const ManualEvent* start;
    IObjectFactory* found;
};

DWORD WINAPI UseFactory(void* arg) {
    FirstUse* use = static_cast<FirstUse*>(arg);
    use->start->Wait(5000);
    use->found = GetObjectFactory();
    return 0;
}

TEST(HostServices, FactoryFirstUsedOnEightThreadsAtOnceIsTheSameForAll) {
    // Loaded here, before any thread looks: the cache of this process is still empty.
    IObjectFactory* factory = StandInComponents::ForProcess().Factory();
    ASSERT_NE(factory, nullptr);
    ManualEvent start;
    std::vector<FirstUse> uses(8, FirstUse{&start, nullptr});
    std::vector<UniqueHandle> threads;
    std::vector<HANDLE> raw;
    for (FirstUse& use : uses) {
        threads.emplace_back(::CreateThread(nullptr, 0, &UseFactory, &use, 0, nullptr));
        ASSERT_TRUE(threads.back());
        raw.push_back(threads.back().Get());
    }
    start.Set();
    ASSERT_EQ(::WaitForMultipleObjects(static_cast<DWORD>(raw.size()), raw.data(), TRUE, 10000),
              WAIT_OBJECT_0);
    for (const FirstUse& use : uses)
        EXPECT_EQ(use.found, factory);
    EXPECT_EQ(GetObjectFactory(), factory);
}
} // namespace
