// The pool as a client gets it: from the real module's export, through its interfaces only.
#include "hostcommon/CSiblingModules.h"
#include "support/ModuleFixture.h"
#include "support/ThreadPoolRecorders.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {
// A second copy of the module under another name: a module of its own in this process, as a
// sibling built from the same code would be.
class SecondModuleCopy {
public:
    SecondModuleCopy() {
        const std::string dir = CSiblingModules::HostDirectory();
        path_ = dir + "QuenfarSecondCopy.dll";
        if (::CopyFileA((dir + "Quenfar.dll").c_str(), path_.c_str(), FALSE))
            module_ = LoadedLibrary(path_.c_str());
    }
    ~SecondModuleCopy() {
        module_.Reset();
        ::DeleteFileA(path_.c_str());
    }
    IThreadPool* CreatePool() const {
        auto create = module_.FindAs<CreateObjectProc>("CreateObject");
        return create != nullptr ? static_cast<IThreadPool*>(create(quenfar::kThreadPoolClass))
                                 : nullptr;
    }

private:
    std::string path_;
    LoadedLibrary module_;
};

TEST(ModuleThreadPool, RunsAJobAndReportsItOnTheOwnerThread) {
    // A pool of another module runs beside this one's: each files its window class under its
    // own module, so neither takes the other's messages, and unloading one leaves the other.
    SecondModuleCopy second;
    IThreadPool* other = second.CreatePool();
    ASSERT_NE(other, nullptr);
    RecordingThreadLog otherLog;
    ASSERT_EQ(other->Initialize(&otherLog), 1);
    JobStats otherStats;
    RecordingCallBack otherCallback;
    other->AddJob(new TestJob(otherStats, 1), 0, 1, &otherCallback);

    QuenfarModule module;
    ASSERT_TRUE(module.Loaded());
    auto* pool = module.CreateAs<IThreadPool>(quenfar::kThreadPoolClass);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->GetClassID(), quenfar::kThreadPoolClass);
    EXPECT_EQ(pool->GetVersion(), 1u);
    pool->SetContext(nullptr);

    RecordingThreadLog log;
    JobStats stats;
    RecordingCallBack callback;
    ASSERT_EQ(pool->Initialize(&log), 1);
    TestJob* job = new TestJob(stats, 9);
    job->notices = 1;
    EXPECT_EQ(pool->AddJob(job, 0, 1, &callback), 1);
    ASSERT_TRUE(PumpMessagesUntil([&] { return stats.releases == 1; }, 5000));
    ASSERT_EQ(callback.events.size(), 3u);
    EXPECT_EQ(callback.events[0].kind, CallEvent::Begin);
    EXPECT_EQ(callback.events[1].kind, CallEvent::Notice);
    EXPECT_EQ(callback.events[2].kind, CallEvent::End);
    EXPECT_EQ(log.Count("add a new job\n"), 1);
    EXPECT_GE(log.CountStartingWith("create new thread id="), 2);
    pool->Finalize();
    EXPECT_EQ(log.Count("Begin Finalize\n"), 1);
    pool->Release();

    ASSERT_TRUE(PumpMessagesUntil([&] { return otherStats.releases == 1; }, 5000));
    EXPECT_EQ(otherCallback.Count(CallEvent::End), 1);
    EXPECT_EQ(otherCallback.events.size(), 2u);
    other->Finalize();
    other->Release();
}
} // namespace
