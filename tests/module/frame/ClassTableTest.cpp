// The export's class table, seen from a client that loaded the real module.
#include "support/ModuleFixture.h"

#include <gtest/gtest.h>

namespace {
// Every row of the class table, in the order CreateObject compares them.
const U32 kBuiltClasses[] = {
    quenfar::kGlobalInterfaceManagerClass,
    quenfar::kGlobalEventManagerClass,
    quenfar::kShortCutManagerClass,
    quenfar::kLazyGlobalInterfaceSupporterClass,
    quenfar::kProcWndHelperClass,
    quenfar::kCommonAsynClass,
    quenfar::kThreadPoolClass,
};

TEST(ClassTable, EveryBuiltClassReportsItsIdAndVersionOne) {
    QuenfarModule module;
    ASSERT_TRUE(module.Loaded());
    for (U32 id : kBuiltClasses) {
        IObject* object = module.Create(id);
        ASSERT_NE(object, nullptr) << std::hex << id;
        EXPECT_EQ(object->GetVersion(), 1u) << std::hex << id;
        EXPECT_EQ(object->GetClassID(), id) << std::hex << id;
        object->Release();
    }
}

TEST(ClassTable, IdsAroundEveryRowAnswerNull) {
    QuenfarModule module;
    const U32 outside[] = {0x0, 0x5, 0x6, 0x9033, 0x9035, 0x6300000, 0x6300003, 0xFFFFFFFF};
    for (U32 id : outside)
        EXPECT_EQ(module.Create(id), nullptr) << std::hex << id;
}

TEST(ClassTable, EachCallMakesAFreshObject) {
    QuenfarModule module;
    IObject* first = module.Create(quenfar::kShortCutManagerClass);
    IObject* second = module.Create(quenfar::kShortCutManagerClass);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    first->Release();
    EXPECT_EQ(second->GetClassID(), quenfar::kShortCutManagerClass);
    second->Release();
}

TEST(ShortCutManager, OperationsAcceptAnythingAndDoNothing) {
    QuenfarModule module;
    auto* manager = module.CreateAs<IShortCutManager>(quenfar::kShortCutManagerClass);
    ASSERT_NE(manager, nullptr);
    manager->SetContext(nullptr);
    const U32 values[] = {0, 1, 0x7FFFFFFF, 0xFFFFFFFF};
    for (U32 a : values)
        for (U32 b : values) {
            manager->ShortCutOp1(a, b);
            manager->ShortCutOp2(a);
            manager->ShortCutOp3(a, b);
            manager->ShortCutOp4(a, b);
        }
    EXPECT_EQ(manager->GetVersion(), 1u);
    EXPECT_EQ(manager->GetClassID(), quenfar::kShortCutManagerClass);
    manager->Release();
}
} // namespace
