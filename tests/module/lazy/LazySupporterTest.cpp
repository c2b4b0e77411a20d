// The lazy supporter: its nine rows, what it asks of the host, and its hook in the manager.
#include "hostkit/CHostContext.h"
#include "siblings/Feltany/IFeltanyService.h"
#include "siblings/Plinket/IPlinketService.h"
#include "support/ModuleFixture.h"
#include "support/ReleasedPtr.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {
// An object a sibling module might make: counts every operation the supporter could call.
class ProbeObject : public ILazyCreatedInterface {
public:
    U32 GetVersion() override { return ++others, 1; }
    U32 GetClassID() override { return ++others, 0; }
    void Release() override { ++others; }
    void SetContext(IHostContext*) override { ++others; }
    I32 OnLazyCreated() override { return ++firstOperation, 1; }
    int firstOperation = 0;
    int others = 0;
};

struct CreateCall {
    ILogicObject* requester;
    std::string module;
    U32 classId;
};

// Records every call; answers each creation with the next prepared object (null when none).
class RecordingHost : public IHostContext {
public:
    ILogicObject* CreateModuleObject(ILogicObject* requester, const char* module,
                                     U32 classId) override {
        calls.push_back(CreateCall{requester, module != nullptr ? module : "<null>", classId});
        if (answers.empty())
            return nullptr;
        ILogicObject* next = answers.front();
        answers.erase(answers.begin());
        return next;
    }
    IGlobalInterfaceManager* GetGlobalInterfaceManager() override {
        ++managerQueries;
        return manager;
    }
    std::vector<ILogicObject*> answers;
    std::vector<CreateCall> calls;
    IGlobalInterfaceManager* manager = nullptr;
    int managerQueries = 0;
};

// Records the supporter pointers it is handed; everything else is unused here.
class RecordingManager : public IGlobalInterfaceManager {
public:
    U32 GetVersion() override { return 1; }
    U32 GetClassID() override { return 1; }
    void Release() override {}
    void SetContext(IHostContext*) override {}
    void* QueryGlobalInterface(U32) override { return nullptr; }
    void RegisterGlobalInterface(U32, void*) override {}
    void UnregisterGlobalInterface(U32) override {}
    void SetLazySupporter(ILazyGlobalInterfaceSupporter* supporter) override {
        supporters.push_back(supporter);
    }
    void* FindGlobalInterface(U32) override { return nullptr; }
    std::vector<ILazyGlobalInterfaceSupporter*> supporters;
};

struct Row {
    U32 interfaceId;
    const char* module;
    U32 classId;
};
const Row kRows[] = {
    {0x7004, "Oskary\\Feltany.dll", 0x1C026}, {0x9004, "Wendrel.dll", 0x9101},
    {0x60001, "Wendrel.dll", 0x9012},         {0x60002, "Wendrel.dll", 0x900D},
    {0x70006, "Hobrath.dll", 0x3035},         {0x70007, "Oskary\\Feltany.dll", 0x800D},
    {0x7000A, "Wendrel.dll", 0x9050},         {0x7000B, "Hobrath.dll", 0x3022},
    {0x7000F, "Plinket.dll", 0xA005},
};

typedef ReleasedPtr<ILazyGlobalInterfaceSupporter> SupporterPtr;

class LazySupporter : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module.Loaded());
        supporter.reset(module.CreateAs<ILazyGlobalInterfaceSupporter>(
            quenfar::kLazyGlobalInterfaceSupporterClass));
        ASSERT_NE(supporter, nullptr);
    }
    ILogicObject* Self() const { return supporter.get(); }

    QuenfarModule module;
    SupporterPtr supporter;
};

TEST_F(LazySupporter, EachRowAsksTheHostForItsClassAndStartsTheObjectOnce) {
    RecordingHost host;
    supporter->SetContext(&host);
    for (const Row& row : kRows) {
        SCOPED_TRACE(::testing::Message() << std::hex << row.interfaceId);
        ProbeObject made;
        host.calls.clear();
        host.answers.assign(1, &made);
        EXPECT_EQ(supporter->GetLazyInterface(row.interfaceId), static_cast<void*>(&made));
        ASSERT_EQ(host.calls.size(), 1u);
        EXPECT_EQ(host.calls[0].requester, Self());
        EXPECT_EQ(host.calls[0].module, row.module); // byte for byte, backslash included
        EXPECT_EQ(host.calls[0].classId, row.classId);
        EXPECT_EQ(made.firstOperation, 1);
        EXPECT_EQ(made.others, 0); // never released, never given a context
    }
    EXPECT_EQ(host.managerQueries, 0);
}

TEST_F(LazySupporter, IdsOutsideTheTableAnswerNullWithoutAHostCall) {
    RecordingHost host;
    supporter->SetContext(&host);
    std::set<U32> known;
    for (const Row& row : kRows)
        known.insert(row.interfaceId);
    std::vector<U32> outside = {0, 0xFFFFFFFF, 0x7000C, 0x7000E};
    for (const Row& row : kRows)
        for (U32 id : {row.interfaceId - 1, row.interfaceId + 1})
            if (known.count(id) == 0)
                outside.push_back(id);
    ProbeObject made;
    for (U32 id : outside) {
        host.answers.assign(1, &made);
        EXPECT_EQ(supporter->GetLazyInterface(id), nullptr) << std::hex << id;
    }
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(made.firstOperation + made.others, 0);
}

TEST_F(LazySupporter, HostWithoutTheObjectGivesNullAndIsAskedAgainNextTime) {
    RecordingHost host;
    supporter->SetContext(&host);
    EXPECT_EQ(supporter->GetLazyInterface(0x7000F), nullptr);
    EXPECT_EQ(supporter->GetLazyInterface(0x7000F), nullptr);
    EXPECT_EQ(host.calls.size(), 2u);
}

TEST_F(LazySupporter, WithoutContextNothingIsAskedAndRegisteringStillAnswersOne) {
    EXPECT_EQ(supporter->GetLazyInterface(0x7000F), nullptr);
    EXPECT_EQ(supporter->RegisterLazySupporter(), 1);
    supporter->UnregisterLazySupporter();

    // A context that was taken back again counts as none.
    RecordingHost host;
    RecordingManager manager;
    host.manager = &manager;
    supporter->SetContext(&host);
    supporter->SetContext(nullptr);
    EXPECT_EQ(supporter->GetLazyInterface(0x7000F), nullptr);
    EXPECT_EQ(supporter->RegisterLazySupporter(), 1);
    supporter->UnregisterLazySupporter();
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(host.managerQueries, 0);
    EXPECT_TRUE(manager.supporters.empty());
}

TEST_F(LazySupporter, RegisteringHooksItselfInAndUnregisteringClearsTheHook) {
    RecordingHost host;
    RecordingManager manager;
    host.manager = &manager;
    supporter->SetContext(&host);
    EXPECT_TRUE(manager.supporters.empty()); // the context alone does not register

    EXPECT_EQ(supporter->RegisterLazySupporter(), 1);
    EXPECT_EQ(supporter->RegisterLazySupporter(), 1);
    supporter->UnregisterLazySupporter();
    supporter->UnregisterLazySupporter();
    const std::vector<ILazyGlobalInterfaceSupporter*> expected = {supporter.get(), supporter.get(),
                                                                  nullptr, nullptr};
    EXPECT_EQ(manager.supporters, expected);
    EXPECT_EQ(host.managerQueries, 4); // read afresh every time
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(LazySupporter, HostWithoutManagerMakesRegisteringAHarmlessOne) {
    RecordingHost host;
    supporter->SetContext(&host);
    EXPECT_EQ(supporter->RegisterLazySupporter(), 1);
    supporter->UnregisterLazySupporter();
    EXPECT_EQ(host.managerQueries, 2);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(LazySupporter, EveryCallMakesAFreshObjectAndKeepsNone) {
    RecordingHost host;
    supporter->SetContext(&host);
    ProbeObject first, second;
    host.answers = {&first, &second};
    EXPECT_EQ(supporter->GetLazyInterface(0x70006), static_cast<void*>(&first));
    EXPECT_EQ(supporter->GetLazyInterface(0x70006), static_cast<void*>(&second));
    EXPECT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(first.firstOperation, 1);
    EXPECT_EQ(second.firstOperation, 1);
    supporter.reset(); // releasing the supporter touches none of what it made
    EXPECT_EQ(first.others + second.others, 0);
}

// Through the module's own interface manager: the supporter is asked once per missing ID and
// what it made stays in the directory.
TEST_F(LazySupporter, ManagerKeepsWhatTheSupporterMade) {
    ReleasedPtr<IGlobalInterfaceManager> manager(
        module.CreateAs<IGlobalInterfaceManager>(quenfar::kGlobalInterfaceManagerClass));
    ASSERT_NE(manager, nullptr);
    RecordingHost host;
    host.manager = manager.get();
    supporter->SetContext(&host);
    ASSERT_EQ(supporter->RegisterLazySupporter(), 1);

    ProbeObject made;
    host.answers = {&made};
    EXPECT_EQ(manager->QueryGlobalInterface(0x7000F), static_cast<void*>(&made));
    EXPECT_EQ(manager->QueryGlobalInterface(0x7000F), static_cast<void*>(&made));
    EXPECT_EQ(manager->FindGlobalInterface(0x7000F), static_cast<void*>(&made));
    EXPECT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(made.firstOperation, 1);

    // Absent, so asked again on the next query; unknown, so the host is never asked.
    EXPECT_EQ(manager->QueryGlobalInterface(0x9004), nullptr);
    EXPECT_EQ(manager->QueryGlobalInterface(0x9004), nullptr);
    EXPECT_EQ(manager->QueryGlobalInterface(0x7000E), nullptr);
    EXPECT_EQ(host.calls.size(), 3u);

    supporter->UnregisterLazySupporter();
    EXPECT_EQ(manager->QueryGlobalInterface(0x7004), nullptr);
    EXPECT_EQ(host.calls.size(), 3u);
    EXPECT_EQ(made.others, 0);
}

// The client's own host context and a real sibling module in the test's folder.
TEST_F(LazySupporter, RealSiblingModuleObjectIsCreatedStartedOnceAndKept) {
    ReleasedPtr<IGlobalInterfaceManager> manager(
        module.CreateAs<IGlobalInterfaceManager>(quenfar::kGlobalInterfaceManagerClass));
    ASSERT_NE(manager, nullptr);
    CHostContext context(manager.get());
    manager->SetContext(&context);
    supporter->SetContext(&context);
    supporter->RegisterLazySupporter();

    auto* service = static_cast<IPlinketService*>(manager->QueryGlobalInterface(0x7000F));
    ASSERT_NE(service, nullptr) << "Plinket.dll missing from the test folder?";
    EXPECT_EQ(service->GetClassID(), kPlinketServiceClass);
    EXPECT_EQ(service->GetStartCount(), 1u);
    EXPECT_EQ(manager->QueryGlobalInterface(0x7000F), static_cast<void*>(service));
    EXPECT_EQ(service->GetStartCount(), 1u);
    EXPECT_EQ(service->GetLiveCount(), 1u);

    // The module in the Oskary subfolder, one object per class.
    auto* first = static_cast<IFeltanyService*>(manager->QueryGlobalInterface(0x7004));
    auto* second = static_cast<IFeltanyService*>(manager->QueryGlobalInterface(0x70007));
    ASSERT_NE(first, nullptr) << "Oskary\\Feltany.dll missing from the test folder?";
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetClassID(), kFeltanyFirstClass);
    EXPECT_EQ(second->GetClassID(), kFeltanySecondClass);
    EXPECT_EQ(first->GetStartCount() + second->GetStartCount(), 2u);

    // Wendrel.dll and Hobrath.dll are not installed beside the tests.
    for (U32 absent : {0x9004u, 0x60001u, 0x60002u, 0x70006u, 0x7000Au, 0x7000Bu})
        EXPECT_EQ(manager->QueryGlobalInterface(absent), nullptr) << std::hex << absent;

    supporter->UnregisterLazySupporter();
    for (U32 made : {0x7000Fu, 0x7004u, 0x70007u})
        manager->UnregisterGlobalInterface(made);
    // Before the context unloads their modules.
    service->Release();
    first->Release();
    second->Release();
}
} // namespace
