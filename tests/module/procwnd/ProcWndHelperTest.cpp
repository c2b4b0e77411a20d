// The process window helper against real processes: copies of a fixture program under crafted
// executable names, each with visible and hidden top-level windows.
#include "support/FixtureProcesses.h"
#include "support/ModuleFixture.h"
#include "support/ReleasedPtr.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace {
class RecordingCallBack : public IProcWndCallBack {
public:
    I32 OnProcWnd(HWND window) override {
        windows.push_back(window);
        psapiResident = psapiResident || ::GetModuleHandleA("psapi.dll") != nullptr;
        return 1;
    }
    std::vector<HWND> windows;
    bool psapiResident = false;
};

DWORD ProcessOf(HWND window) {
    DWORD id = 0;
    ::GetWindowThreadProcessId(window, &id);
    return id;
}

// Top-level windows of one process in enumeration order, split by visibility.
struct ProcessWindows {
    std::vector<HWND> visible;
    std::vector<HWND> hidden;
};

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM out) {
    ProcessWindows& of =
        (*reinterpret_cast<std::map<DWORD, ProcessWindows>*>(out))[ProcessOf(window)];
    ((::GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE) ? of.visible : of.hidden).push_back(window);
    return TRUE;
}

BOOL CALLBACK CollectInOrder(HWND window, LPARAM out) {
    reinterpret_cast<std::vector<HWND>*>(out)->push_back(window);
    return TRUE;
}

std::map<DWORD, ProcessWindows> TopLevelByProcess() {
    std::map<DWORD, ProcessWindows> byProcess;
    ::EnumWindows(&CollectTopLevel, reinterpret_cast<LPARAM>(&byProcess));
    return byProcess;
}

const FixtureProcesses::ChildPlan kCopies[] = {
    {"ABCDEFxyz.exe", 2, 1}, {"abcdef.exe", 1, 1},     {"abcdeX.exe", 1, 0},
    {"abc.exe", 1, 1},       {"unknowable.exe", 1, 0},
};

class ProcWndHelper : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        psapiAtStart_ = ::GetModuleHandleA("psapi.dll") != nullptr;
        copies_ = new FixtureProcesses();
        for (const FixtureProcesses::ChildPlan& plan : kCopies) {
            const std::string failure = copies_->Start(plan);
            if (!failure.empty()) {
                startFailure_ = failure;
                return;
            }
        }
    }
    static void TearDownTestSuite() {
        delete copies_;
        copies_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(startFailure_.empty()) << startFailure_;
        ASSERT_TRUE(module.Loaded());
        helper.reset(module.CreateAs<IProcWndHelper>(quenfar::kProcWndHelperClass));
        ASSERT_NE(helper, nullptr);
    }

    // Every window the helper reported for a target, in report order.
    std::vector<HWND> Report(const char* target) {
        RecordingCallBack callBack;
        helper->EnumProcWnd(&callBack, target);
        return callBack.windows;
    }

    // The reported windows of this process and its fixture copies: other programs of the
    // desktop are none of the test's business.
    std::vector<HWND> Known(const std::vector<HWND>& reported) const {
        std::set<DWORD> known = {::GetCurrentProcessId()};
        for (const FixtureProcesses::ChildPlan& plan : kCopies)
            known.insert(copies_->IdOf(plan.exeName));
        std::vector<HWND> result;
        for (HWND window : reported)
            if (known.count(ProcessOf(window)) != 0)
                result.push_back(window);
        return result;
    }

    // The visible windows of the named copies, in enumeration order.
    std::vector<HWND> VisibleOf(std::initializer_list<const char*> exeNames) const {
        std::set<DWORD> ids;
        for (const char* name : exeNames)
            ids.insert(copies_->IdOf(name));
        std::vector<HWND> result;
        for (HWND window : EnumerationOrder())
            if (ids.count(ProcessOf(window)) != 0 &&
                (::GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE))
                result.push_back(window);
        return result;
    }

    static std::vector<HWND> EnumerationOrder() {
        std::vector<HWND> all;
        ::EnumWindows(&CollectInOrder, reinterpret_cast<LPARAM>(&all));
        return all;
    }

    QuenfarModule module;
    ReleasedPtr<IProcWndHelper> helper;
    static FixtureProcesses* copies_;
    static std::string startFailure_;
    static bool psapiAtStart_;
};
bool ProcWndHelper::psapiAtStart_ = false;
FixtureProcesses* ProcWndHelper::copies_ = nullptr;
std::string ProcWndHelper::startFailure_;

TEST_F(ProcWndHelper, FixtureCopiesOpenedTheirWindows) {
    // Guards the oracle of the tests below: each copy shows what it was asked to open.
    std::map<DWORD, ProcessWindows> byProcess = TopLevelByProcess();
    for (const FixtureProcesses::ChildPlan& plan : kCopies) {
        const ProcessWindows& of = byProcess[copies_->IdOf(plan.exeName)];
        EXPECT_EQ(of.visible.size(), static_cast<size_t>(plan.visible)) << plan.exeName;
        EXPECT_GE(of.hidden.size(), static_cast<size_t>(plan.hidden)) << plan.exeName;
    }
}

TEST_F(ProcWndHelper, FirstSixCharactersMatchIgnoringCase) {
    struct Case {
        const char* target;
        std::initializer_list<const char*> matching;
    };
    const Case cases[] = {
        {"abcdefgh.exe", {"ABCDEFxyz.exe", "abcdef.exe"}},
        {"ABCDEF", {"ABCDEFxyz.exe", "abcdef.exe"}},
        {"aBcDeFanything", {"ABCDEFxyz.exe", "abcdef.exe"}},
        {"ABCDEX.EXE", {"abcdeX.exe"}},
        // Shorter than six: only a base name that is exactly the target would do.
        {"abc", {}},
        {"abc.e", {}},
        {"ABC.EX", {"abc.exe"}},
        {"abc.exe", {"abc.exe"}},
        // A name that was read never falls back to "UnknownProcess".
        {"UNKNOWNPROCESS", {"unknowable.exe"}},
        {"abcdeY", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(Known(Report(c.target)), VisibleOf(c.matching));
    }
}

TEST_F(ProcWndHelper, EmptyTargetMatchesNothingAtAll) {
    EXPECT_TRUE(Report("").empty());
}

TEST_F(ProcWndHelper, HiddenWindowsAreNeverReported) {
    std::map<DWORD, ProcessWindows> byProcess = TopLevelByProcess();
    const std::vector<HWND> reported = Report("abcdef");
    const std::set<HWND> seen(reported.begin(), reported.end());
    for (const char* name : {"ABCDEFxyz.exe", "abcdef.exe"}) {
        const ProcessWindows& of = byProcess[copies_->IdOf(name)];
        ASSERT_FALSE(of.hidden.empty()) << name;
        for (HWND window : of.hidden)
            EXPECT_EQ(seen.count(window), 0u) << name;
    }
}

TEST_F(ProcWndHelper, EachWindowOnceInEnumerationOrderAndAgainNextCall) {
    const std::vector<HWND> first = Known(Report("abcdefgh.exe"));
    const std::vector<HWND> second = Known(Report("abcdefgh.exe"));
    EXPECT_EQ(first.size(), 3u); // two of ABCDEFxyz.exe, one of abcdef.exe
    EXPECT_EQ(std::set<HWND>(first.begin(), first.end()).size(), first.size());
    EXPECT_EQ(first, VisibleOf({"ABCDEFxyz.exe", "abcdef.exe"}));
    EXPECT_EQ(second, first);
}

TEST_F(ProcWndHelper, OwnWindowsAreReportedLikeAnyOther) {
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    const char* base = std::max(strrchr(path, '\\'), strrchr(path, '/'));
    base = base != nullptr ? base + 1 : path;

    UniqueWindow shown = CreateTestWindow("own visible", true);
    UniqueWindow hidden = CreateTestWindow("own hidden", false);
    UniqueWindow hiddenLater = CreateTestWindow("own hidden later", true);
    ASSERT_TRUE(shown && hidden && hiddenLater);
    ::ShowWindow(hiddenLater.Get(), SW_HIDE);

    std::vector<HWND> own;
    for (HWND window : Report(base))
        if (ProcessOf(window) == ::GetCurrentProcessId())
            own.push_back(window);
    EXPECT_EQ(own, std::vector<HWND>{shown.Get()});
}

TEST_F(ProcWndHelper, ProcessStatusLibraryIsGoneBeforeWindowsAreReported) {
    if (psapiAtStart_)
        GTEST_SKIP() << "psapi.dll is resident in the test process for another reason";
    RecordingCallBack callBack;
    helper->EnumProcWnd(&callBack, "abcdef");
    ASSERT_FALSE(callBack.windows.empty());
    EXPECT_FALSE(callBack.psapiResident);
    EXPECT_EQ(::GetModuleHandleA("psapi.dll"), nullptr);
}

// A handle left open would take the slot a fresh handle gets afterwards.
TEST_F(ProcWndHelper, EveryProcessHandleIsClosed) {
    auto nextHandle = [] {
        UniqueHandle probe(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
        return probe.Get();
    };
    Report("abcdef"); // settles whatever the first call of a process allocates once
    const HANDLE before = nextHandle();
    for (const char* target : {"abcdef", "abc.ex", "zzzzzz", "UNKNOW"})
        Report(target);
    EXPECT_EQ(nextHandle(), before);
}

TEST_F(ProcWndHelper, NullCallBackOrNullNameReportsNothing) {
    // Matching windows exist: a helper that went on without a callback would call through null.
    helper->EnumProcWnd(nullptr, "abcdef");
    RecordingCallBack callBack;
    helper->EnumProcWnd(&callBack, nullptr);
    EXPECT_TRUE(callBack.windows.empty());
    // The helper is still sound afterwards.
    EXPECT_EQ(Known(Report("abcdef")).size(), 3u);
}
} // namespace
