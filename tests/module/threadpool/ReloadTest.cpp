// The module unloaded and loaded again at another address, as a client may do: nothing of the
// first load may be left behind, neither a thread nor the window class.
#include "quenfar/ClassIds.h"
#include "quenfar/IThreadPool.h"
#include "quenfar/TThreadWorkerImpl.h"
#include "support/ModuleFixture.h"
#include "win32/LoadedLibrary.h"
#include "win32/UniqueHandle.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <vector>

namespace {
typedef IObject*(__cdecl* CreateObjectFunction)(U32 classId);
const char kWindowClass[] = "HallThreadPoolWindow";

class NoteThreadJob : public TThreadWorkerImpl<NoteThreadJob> {
public:
    explicit NoteThreadJob(I32 result) : result_(result) {}
    I32 DoWork(U32) override {
        thread = ::GetCurrentThreadId();
        ran = true;
        return result_;
    }
    std::atomic<DWORD> thread{0};
    std::atomic<bool> ran{false};

private:
    I32 result_;
};

class CountingCallBack : public IThreadWorkerCallBack {
public:
    I32 OnWorkerBegin(IThreadWorker*, IThreadWorkerCallBack*) override {
        begins += ends == 0 ? 1 : 100; // a begin after the end would show
        return 1;
    }
    I32 OnWorkerEnd(IThreadWorker*, IThreadWorkerCallBack*) override {
        ++ends;
        return 1;
    }
    I32 OnWorkerNotify(IThreadWorker*, IThreadWorkerCallBack*, U32, U32) override { return 1; }
    int begins = 0;
    int ends = 0;
};

class QuietLog : public IThreadLog {
public:
    void Output(const char*) override {}
};

// An address range nobody may map while it lives.
class Reservation {
public:
    Reservation(void* base, SIZE_T size)
        : base_(::VirtualAlloc(base, size, MEM_RESERVE, PAGE_NOACCESS)) {}
    ~Reservation() {
        if (base_ != nullptr)
            ::VirtualFree(base_, 0, MEM_RELEASE);
    }
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    bool Held() const { return base_ != nullptr; }

private:
    void* base_;
};

SIZE_T ImageSize(HMODULE module) {
    const BYTE* base = reinterpret_cast<const BYTE*>(module);
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return nt->OptionalHeader.SizeOfImage;
}

IThreadPool* CreatePool(const LoadedLibrary& module) {
    CreateObjectFunction create = module.FindAs<CreateObjectFunction>("CreateObject");
    return create != nullptr ? static_cast<IThreadPool*>(
                                   static_cast<ILogicObject*>(create(quenfar::kThreadPoolClass)))
                             : nullptr;
}

// One job with a callback, whose begin and end must reach this thread.
void RunAJobWithItsCallback(IThreadPool* pool) {
    CountingCallBack callback;
    NoteThreadJob job(1);
    pool->AddJob(&job, 0, 0, &callback);
    ASSERT_TRUE(PumpMessagesUntil([&] { return callback.ends == 1; }, 5000));
    EXPECT_EQ(callback.begins, 1);
}

TEST(ModuleReload, APoolOfTheModuleLoadedAgainElsewhereRunsAndReports) {
    QuietLog log;
    LoadedLibrary first("Quenfar.dll");
    ASSERT_TRUE(first);
    HMODULE firstBase = first.Get();
    const SIZE_T size = ImageSize(firstBase);

    IThreadPool* pool = CreatePool(first);
    ASSERT_NE(pool, nullptr);
    pool->Initialize(&log);
    {
        SCOPED_TRACE("first load");
        RunAJobWithItsCallback(pool);
    }
    // Jobs that retire their threads, which may still be on their way out at Release.
    std::vector<NoteThreadJob*> retiring;
    for (int i = 0; i < 4; ++i) {
        retiring.push_back(new NoteThreadJob(0));
        pool->AddJob(retiring.back(), 0, 0, nullptr);
    }
    ASSERT_TRUE(PumpMessagesUntil(
        [&] {
            for (NoteThreadJob* job : retiring)
                if (!job->ran)
                    return false;
            return true;
        },
        5000));
    pool->Release();
    // No thread of the pool is left to run code that FreeLibrary unmaps.
    for (NoteThreadJob* job : retiring) {
        UniqueHandle thread(::OpenThread(SYNCHRONIZE, FALSE, job->thread));
        if (thread) {
            EXPECT_EQ(::WaitForSingleObject(thread.Get(), 0), WAIT_OBJECT_0);
        }
        delete job;
    }
    first.Reset();
    ASSERT_EQ(::GetModuleHandleA("Quenfar.dll"), nullptr) << "the module is still loaded";
    WNDCLASSA leftOver;
    EXPECT_FALSE(::GetClassInfoA(firstBase, kWindowClass, &leftOver))
        << "the window class outlived the module";

    // The old range is taken, so the next load lands elsewhere.
    Reservation oldRange(firstBase, size);
    ASSERT_TRUE(oldRange.Held());
    LoadedLibrary second("Quenfar.dll");
    ASSERT_TRUE(second);
    ASSERT_NE(second.Get(), firstBase);
    IThreadPool* again = CreatePool(second);
    ASSERT_NE(again, nullptr);
    again->Initialize(&log);
    {
        SCOPED_TRACE("load at another address");
        RunAJobWithItsCallback(again);
    }
    again->Finalize();
    again->Release();
}
} // namespace
