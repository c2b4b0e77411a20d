// The checked build's dead tables where no client reaches them: the second bases that the
// client's components were handed, and the slots after the interface's own in the main table,
// which only the module's code calls (the destructors, OnContextSet, RegisterCallBack, and the
// main table's copies of a second base's operations that the MinGW layout adds). Each call
// goes through the live class's own declaration on the released object, so it pushes what the
// live slot takes, and the dead entry must pop exactly that.
#include "asyn/CCommonAsynImpl.h"
#include "frame/CShortCutManager.h"
#include "hostkit/DebugOutputCapture.h"
#include "lazy/CLazyGlobalInterfaceSupporter.h"
#include "procwnd/CProcWndHelper.h"
#include "registry/CGlobalEventManager.h"
#include "registry/CGlobalInterfaceManager.h"
#include "support/MeasuredCall.h"
#include "support/StandInComponents.h"
#include "threadpool/CThreadPool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::vector<std::string> Lines(const char* className, std::vector<std::string> slots) {
    for (std::string& slot : slots)
        slot = std::string("Quenfar.dll (checked): ") + className + "::" + slot +
               " called after Release\n";
    return slots;
}

class DeadTables : public ::testing::Test {
protected:
    // The log service the templated classes open their switch on.
    void SetUp() override { StandInComponents::ForProcess(); }
};

TEST_F(DeadTables, HandWrittenClassesDestructors) {
    CGlobalInterfaceManager* directory = new CGlobalInterfaceManager();
    CGlobalEventManager* broker = new CGlobalEventManager();
    CShortCutManager* shortcuts = new CShortCutManager();
    directory->Release();
    broker->Release();
    shortcuts->Release();
    DebugOutputCapture capture;
    CALL_MEASURED("~CGlobalInterfaceManager", directory->~CGlobalInterfaceManager());
    CALL_MEASURED("~CGlobalEventManager", broker->~CGlobalEventManager());
    // The deleting destructor: its line, and the storage stays.
    CALL_MEASURED("delete CShortCutManager", delete shortcuts);
    std::vector<std::string> expected =
        Lines("CGlobalInterfaceManager", {"~CGlobalInterfaceManager"});
    for (const auto& more : {Lines("CGlobalEventManager", {"~CGlobalEventManager"}),
                             Lines("CShortCutManager", {"~CShortCutManager"})})
        expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(capture.Lines(), expected);
}

TEST_F(DeadTables, LazySupplierAndWindowFinder) {
    CLazyGlobalInterfaceSupporter* supplier = new CLazyGlobalInterfaceSupporter();
    CProcWndHelper* finder = new CProcWndHelper();
    ILogSwitchLevelChangeAware* supplierLevels = supplier->LevelChangeAware();
    ILogSwitchLevelChangeAware* finderLevels = finder->LevelChangeAware();
    supplier->Release();
    finder->Release();
    DebugOutputCapture capture;
    CALL_MEASURED("OnSwitchLevelChange", supplierLevels->OnSwitchLevelChange(512));
    CALL_MEASURED("OnContextSet", supplier->OnContextSet());
    CALL_MEASURED("~CLazyGlobalInterfaceSupporter", supplier->~CLazyGlobalInterfaceSupporter());
    CALL_MEASURED("OnSwitchLevelChange", finderLevels->OnSwitchLevelChange(512));
    CALL_MEASURED("OnContextSet", finder->OnContextSet());
    CALL_MEASURED("delete CProcWndHelper", delete finder);
    std::vector<std::string> expected =
        Lines("CLazyGlobalInterfaceSupporter",
              {"OnSwitchLevelChange", "OnContextSet", "~CLazyGlobalInterfaceSupporter"});
    const auto more =
        Lines("CProcWndHelper", {"OnSwitchLevelChange", "OnContextSet", "~CProcWndHelper"});
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(capture.Lines(), expected);
}

TEST_F(DeadTables, DeferredCallServiceAndItsIntervalSink) {
    CCommonAsynImpl* service = new CCommonAsynImpl();
    IIntervalEvent2* sink = service;
    ILogSwitchLevelChangeAware* levels = service->LevelChangeAware();
    service->Release();
    DebugOutputCapture capture;
    EXPECT_EQ(CALL_MEASURED("IIntervalEvent2::GetEventVersion", sink->GetEventVersion()), 0u);
    EXPECT_EQ(CALL_MEASURED("IIntervalEvent2::OnInterval", sink->OnInterval(7)), 0u);
    CALL_MEASURED("OnSwitchLevelChange", levels->OnSwitchLevelChange(512));
    CALL_MEASURED("OnContextSet", service->OnContextSet());
    // Through the class: the main table's copy of the second base's slot.
    EXPECT_EQ(CALL_MEASURED("CCommonAsynImpl::OnInterval", service->OnInterval(8)), 0u);
    CALL_MEASURED("delete CCommonAsynImpl", delete service);
    EXPECT_EQ(capture.Lines(),
              Lines("CCommonAsynImpl", {"GetEventVersion", "OnInterval", "OnSwitchLevelChange",
                                        "OnContextSet", "OnInterval", "~CCommonAsynImpl"}));
}

TEST_F(DeadTables, ThreadPoolItsCallBackInterfaceAndRegisterCallBack) {
    CThreadPool* pool = new CThreadPool();
    IThreadPoolCallBackInterface* callBack = pool;
    ILogSwitchLevelChangeAware* levels = pool->LevelChangeAware();
    pool->Release();
    char text[] = "after Release";
    DebugOutputCapture capture;
    EXPECT_EQ(CALL_MEASURED("IThreadPoolCallBackInterface::Notify",
                            callBack->Notify(nullptr, nullptr, 1, 2)),
              0u);
    EXPECT_EQ(CALL_MEASURED("IThreadPoolCallBackInterface::Log", callBack->Log(text)), 0u);
    CALL_MEASURED("OnSwitchLevelChange", levels->OnSwitchLevelChange(512));
    CALL_MEASURED("OnContextSet", pool->OnContextSet());
    EXPECT_EQ(CALL_MEASURED("CThreadPool::Notify", pool->Notify(nullptr, nullptr, 3, 4)), 0u);
    EXPECT_EQ(CALL_MEASURED("CThreadPool::Log", pool->Log(text)), 0u);
    EXPECT_EQ(CALL_MEASURED("RegisterCallBack", pool->RegisterCallBack(nullptr, nullptr)), 0u);
    CALL_MEASURED("~CThreadPool", pool->~CThreadPool());
    EXPECT_EQ(capture.Lines(),
              Lines("CThreadPool", {"Notify", "Log", "OnSwitchLevelChange", "OnContextSet",
                                    "Notify", "Log", "RegisterCallBack", "~CThreadPool"}));
}
} // namespace
