// Text handed to the pool's Log goes back to the heap that made it, or stays where it is.
#include "hostkit/DebugOutputCapture.h"
#include "quenfar/ProcessHeapLogText.h"
#include "support/ModuleFixture.h"
#include "support/ThreadPoolRecorders.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

namespace {
// Large enough that a later allocation of this test taking the same address is smaller.
const SIZE_T kBlockSize = 4096;

// Whether heap holds a block in use at block of at least kBlockSize bytes (a block freed and
// handed out again in part is not the test's any more).
bool HoldsBlock(HANDLE heap, const void* block) {
    if (!::HeapLock(heap))
        return false;
    bool found = false;
    PROCESS_HEAP_ENTRY entry = {};
    while (!found && ::HeapWalk(heap, &entry)) {
        found = (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0 && entry.lpData == block &&
                entry.cbData >= kBlockSize;
    }
    ::HeapUnlock(heap);
    return found;
}

// Under Wine's heap checking (WINEDEBUG=+heap) a freed block waits a while before it is free,
// and a walk still shows it in use: whether a block was freed cannot be seen there.
bool HeapShowsFrees(HANDLE heap) {
    void* probe = ::HeapAlloc(heap, 0, kBlockSize);
    ::HeapFree(heap, 0, probe);
    return !HoldsBlock(heap, probe);
}

struct HeapDeleter {
    void operator()(void* heap) const { ::HeapDestroy(heap); }
};

// One way a client may have made the text: the block, the heap to look in, where the text
// starts in it, and whether the pool gives it back.
struct Allocation {
    const char* name;
    HANDLE heap;
    void* block;
    char* text;
    bool freed;
};

// The job stores Log's answer on its pool thread after the line is on its way: the owner
// thread may see the line first, so it waits for the answer too.
class LogOnce : public TThreadWorkerImpl<LogOnce> {
public:
    LogOnce(char* text, std::atomic<I32>& answer) : text_(text), answer_(answer) {}
    I32 DoWork(U32) override {
        answer_ = PoolCallBack()->Log(text_);
        return 1;
    }

private:
    char* text_;
    std::atomic<I32>& answer_;
};

TEST(ModuleThreadPoolLog, FreesTextIntoTheHeapThatOwnsItAndKeepsWhatNoHeapOwns) {
    QuenfarModule module;
    ASSERT_TRUE(module.Loaded());
    auto* pool = module.CreateAs<IThreadPool>(quenfar::kThreadPoolClass);
    ASSERT_NE(pool, nullptr);
    RecordingThreadLog log;
    ASSERT_EQ(pool->Initialize(&log), 1);

    const HANDLE crtHeap = reinterpret_cast<HANDLE>(::_get_heap_handle());
    const HANDLE processHeap = ::GetProcessHeap();
    std::unique_ptr<void, HeapDeleter> privateHeap(::HeapCreate(0, 0, 0));
    ASSERT_NE(privateHeap, nullptr);
    char* crtBlock = new char[kBlockSize];
    void* processBlock = ::HeapAlloc(processHeap, 0, kBlockSize);
    void* debugBlock = ::HeapAlloc(processHeap, 0, kBlockSize);
    void* privateBlock = ::HeapAlloc(privateHeap.get(), 0, kBlockSize);
    ASSERT_TRUE(processBlock != nullptr && debugBlock != nullptr && privateBlock != nullptr);
    const Allocation cases[] = {
        // A MinGW client: new[] on msvcrt's heap, the module's own.
        {"msvcrt new[]", crtHeap, crtBlock, crtBlock, true},
        // A Visual Studio client's runtime allocates from the process heap.
        {"process heap", processHeap, processBlock, static_cast<char*>(processBlock), true},
        // A debug runtime hands over a pointer behind its own header inside the block.
        {"inside a process-heap block", processHeap, debugBlock,
         static_cast<char*>(debugBlock) + 32, false},
        {"a private heap", privateHeap.get(), privateBlock, static_cast<char*>(privateBlock),
         false},
    };

    DebugOutputCapture debugger;
    for (const Allocation& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = std::string("line from ") + c.name + "\n";
        std::memcpy(c.text, line.c_str(), line.size() + 1);
        ASSERT_TRUE(HoldsBlock(c.heap, c.block));
        debugger.Clear();
        std::atomic<I32> answer{-1};
        pool->AddJob(new LogOnce(c.text, answer), 0, 1, nullptr);
        ASSERT_TRUE(PumpMessagesUntil([&] { return log.Count(line) == 1 && answer != -1; }, 5000));
        EXPECT_EQ(answer, 1);
        if (!c.freed || HeapShowsFrees(c.heap)) {
            EXPECT_EQ(HoldsBlock(c.heap, c.block), !c.freed);
        }
        int keptLines = 0;
        for (const std::string& said : debugger.Lines())
            keptLines += said.find("Log text at") != std::string::npos ? 1 : 0;
        EXPECT_EQ(keptLines, c.freed ? 0 : 1);
    }

    // The header's helper: a process-heap copy, given back there.
    struct HelperJob : TThreadWorkerImpl<HelperJob> {
        explicit HelperJob(std::atomic<I32>& answer) : answer_(answer) {}
        I32 DoWork(U32) override {
            answer_ = LogOnProcessHeap(PoolCallBack(), "line through the helper\n");
            return 1;
        }
        std::atomic<I32>& answer_;
    };
    debugger.Clear();
    std::atomic<I32> helperAnswer{-1};
    pool->AddJob(new HelperJob(helperAnswer), 0, 1, nullptr);
    ASSERT_TRUE(PumpMessagesUntil(
        [&] { return log.Count("line through the helper\n") == 1 && helperAnswer != -1; }, 5000));
    EXPECT_EQ(helperAnswer, 1);
    for (const std::string& said : debugger.Lines())
        EXPECT_EQ(said.find("Log text at"), std::string::npos) << said;

    pool->Finalize();
    pool->Release();
    ::HeapFree(processHeap, 0, debugBlock);
}
} // namespace
