// Text handed to the pool's Log goes back to the heap that made it, or stays where it is.
#include "hostkit/DebugOutputCapture.h"
#include "quenfar/ProcessHeapLogText.h"
#include "support/ModuleFixture.h"
#include "support/ThreadPoolRecorders.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {
// A size nothing else of the test allocates, so a block of it at the text's address after the
// release is still the text's. Small: the process heap of newer Wine and of Windows keeps
// such blocks inside groups of its low-fragmentation front end, which a walk does not list.
const SIZE_T kTextSize = 88;
// Blocks of the text's size made first, so the heap serves that size from such a group.
const int kWarmBlocks = 64;
// A heap makes a block this large as a reservation of its own, outside its regions.
const SIZE_T kLargeTextSize = 1 << 20;

// Whether heap holds a block in use of size bytes at block. Asked only of a live block's heap,
// or where frees show (below), so no heap checker complains of it.
bool HoldsText(HANDLE heap, const void* block, SIZE_T size) {
    return ::HeapValidate(heap, 0, block) != FALSE && ::HeapSize(heap, 0, block) == size;
}

// Under Wine's heap checking (WINEDEBUG=+heap) a freed block waits a while before it is free,
// and a heap still shows it in use: whether a block was freed cannot be seen there, and asking
// the heap about it draws a complaint.
bool HeapShowsFrees() {
    char value[256] = "";
    const DWORD length = ::GetEnvironmentVariableA("WINEDEBUG", value, sizeof value);
    return length == 0 || length >= sizeof value || std::strstr(value, "+heap") == nullptr;
}

struct HeapDeleter {
    void operator()(void* heap) const { ::HeapDestroy(heap); }
};

// The blocks of one size a client has made before its text.
class WarmBlocks {
public:
    WarmBlocks(HANDLE heap, bool crt) : heap_(heap), crt_(crt) {
        for (int i = 0; i < kWarmBlocks; ++i)
            blocks_.push_back(crt ? new char[kTextSize] : ::HeapAlloc(heap, 0, kTextSize));
    }
    ~WarmBlocks() {
        for (void* block : blocks_) {
            if (crt_)
                delete[] static_cast<char*>(block);
            else
                ::HeapFree(heap_, 0, block);
        }
    }

private:
    HANDLE heap_;
    bool crt_;
    std::vector<void*> blocks_;
};

char g_staticText[kTextSize];

// One way a client may have made its text: where the text is, the heap whose block holds it
// (none for static storage), and whether the pool gives it back.
enum class Source {
    CrtNew,
    ProcessHeap,
    LargeProcessHeapBlock,
    PrivateHeap,
    StaticStorage,
    InsideAProcessHeapBlock
};

struct LogTextCase {
    const char* name;
    Source source;
    bool freed;
};

void PrintTo(const LogTextCase& c, std::ostream* out) {
    *out << c.name;
}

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

std::string KeptLine(const void* text) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "Quenfar.dll: Log text at %08lx kept: neither msvcrt's heap nor the process "
                  "heap holds a block that starts there\n",
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(text)));
    return line;
}

class ModuleThreadPoolLogText : public ::testing::TestWithParam<LogTextCase> {};

TEST_P(ModuleThreadPoolLogText, FreesTextIntoTheHeapThatOwnsItAndKeepsWhatNoHeapOwns) {
    const LogTextCase& c = GetParam();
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
    WarmBlocks warmCrt(crtHeap, true);
    WarmBlocks warmProcess(processHeap, false);
    WarmBlocks warmPrivate(privateHeap.get(), false);

    // The heap and block that hold the text, and the text.
    HANDLE heap = nullptr;
    void* block = nullptr;
    char* text = nullptr;
    SIZE_T size = kTextSize;
    switch (c.source) {
    case Source::CrtNew:
        heap = crtHeap;
        block = text = new char[kTextSize];
        break;
    case Source::ProcessHeap:
        heap = processHeap;
        block = text = static_cast<char*>(::HeapAlloc(processHeap, 0, kTextSize));
        break;
    case Source::LargeProcessHeapBlock:
        heap = processHeap;
        size = kLargeTextSize;
        block = text = static_cast<char*>(::HeapAlloc(processHeap, 0, size));
        break;
    case Source::PrivateHeap:
        heap = privateHeap.get();
        block = text = static_cast<char*>(::HeapAlloc(heap, 0, kTextSize));
        break;
    case Source::StaticStorage:
        text = g_staticText;
        break;
    case Source::InsideAProcessHeapBlock:
        // A debug runtime hands over a pointer behind its own header inside the block.
        heap = processHeap;
        block = ::HeapAlloc(processHeap, 0, kTextSize);
        text = static_cast<char*>(block) + 32;
        break;
    }
    ASSERT_NE(text, nullptr);
    const std::string line = std::string("line from ") + c.name + "\n";
    ASSERT_LT(line.size() + 32, kTextSize);
    std::memcpy(text, line.c_str(), line.size() + 1);
    if (block != nullptr) {
        ASSERT_TRUE(HoldsText(heap, block, size));
    }

    DebugOutputCapture debugger;
    // The job stores Log's answer after the post, so the line may come first.
    std::atomic<I32> answer{-1};
    pool->AddJob(new LogOnce(text, answer), 0, 1, nullptr);
    ASSERT_TRUE(
        PumpMessagesUntil([&] { return log.Count(line) == 1 && answer.load() != -1; }, 5000));
    EXPECT_EQ(answer.load(), 1);
    if (block != nullptr && (!c.freed || HeapShowsFrees())) {
        EXPECT_EQ(HoldsText(heap, block, size), !c.freed);
    }
    if (!c.freed) {
        EXPECT_EQ(std::string(text), line) << "kept text is left as it was";
    }
    int keptLines = 0;
    for (const std::string& said : debugger.Lines()) {
        if (said.find("Log text at") == std::string::npos)
            continue;
        ++keptLines;
        EXPECT_EQ(said, KeptLine(text));
    }
    EXPECT_EQ(keptLines, c.freed ? 0 : 1);

    pool->Finalize();
    pool->Release();
    if (c.source == Source::InsideAProcessHeapBlock)
        ::HeapFree(processHeap, 0, block);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ModuleThreadPoolLogText,
    ::testing::Values(
        // A MinGW client: new[] on msvcrt's heap, the module's own.
        LogTextCase{"CrtNew", Source::CrtNew, true},
        // A Visual Studio client's runtime allocates from the process heap.
        LogTextCase{"ProcessHeap", Source::ProcessHeap, true},
        // Found by no region of the heap's: a block of its own.
        LogTextCase{"LargeProcessHeapBlock", Source::LargeProcessHeapBlock, true},
        // A heap of the client's own may be unserialised, or destroyed meanwhile.
        LogTextCase{"PrivateHeap", Source::PrivateHeap, false},
        LogTextCase{"StaticStorage", Source::StaticStorage, false},
        LogTextCase{"InsideAProcessHeapBlock", Source::InsideAProcessHeapBlock, false}),
    [](const ::testing::TestParamInfo<LogTextCase>& info) { return info.param.name; });

// The header's helper: a process-heap copy, given back there.
TEST(ModuleThreadPoolLog, TheHeadersHelperTextIsFreedWithoutALine) {
    QuenfarModule module;
    ASSERT_TRUE(module.Loaded());
    auto* pool = module.CreateAs<IThreadPool>(quenfar::kThreadPoolClass);
    ASSERT_NE(pool, nullptr);
    RecordingThreadLog log;
    ASSERT_EQ(pool->Initialize(&log), 1);
    struct HelperJob : TThreadWorkerImpl<HelperJob> {
        explicit HelperJob(std::atomic<I32>& answer) : answer_(answer) {}
        I32 DoWork(U32) override {
            answer_ = LogOnProcessHeap(PoolCallBack(), "line through the helper\n");
            return 1;
        }
        std::atomic<I32>& answer_;
    };
    DebugOutputCapture debugger;
    std::atomic<I32> helperAnswer{-1};
    pool->AddJob(new HelperJob(helperAnswer), 0, 1, nullptr);
    ASSERT_TRUE(PumpMessagesUntil(
        [&] { return log.Count("line through the helper\n") == 1 && helperAnswer.load() != -1; },
        5000));
    EXPECT_EQ(helperAnswer.load(), 1);
    for (const std::string& said : debugger.Lines())
        EXPECT_EQ(said.find("Log text at"), std::string::npos) << said;
    pool->Finalize();
    pool->Release();
}
} // namespace
