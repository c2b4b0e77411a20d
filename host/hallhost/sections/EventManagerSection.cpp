// The hall's event broker: a producer learns of its listeners whether they came before or after
// it, and whatever was never unregistered is dumped to the debugger output when the hall's debug
// settings switch the dumps on.
#include "../CHallHost.h"
#include "../HallSection.h"
#include "frame/UniqueHandle.h"
#include "hostkit/CSiblingModules.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
// Collects the debugger output of this process while it lives, by seeing the debugger-print
// exception first; the demo has no debugger attached to show it otherwise.
class DebugOutputTap {
public:
    DebugOutputTap() {
        current_ = this;
        handler_ = ::AddVectoredExceptionHandler(1, &DebugOutputTap::OnException);
    }
    ~DebugOutputTap() {
        ::RemoveVectoredExceptionHandler(handler_);
        current_ = nullptr;
    }
    DebugOutputTap(const DebugOutputTap&) = delete;
    DebugOutputTap& operator=(const DebugOutputTap&) = delete;

    const std::vector<std::string>& Lines() const { return lines_; }

private:
    static long __stdcall OnException(EXCEPTION_POINTERS* info) {
        const EXCEPTION_RECORD* record = info->ExceptionRecord;
        if (record->ExceptionCode != DBG_PRINTEXCEPTION_C || record->NumberParameters < 2 ||
            current_ == nullptr)
            return EXCEPTION_CONTINUE_SEARCH;
        if (const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]))
            current_->lines_.emplace_back(text);
        return EXCEPTION_CONTINUE_EXECUTION;
    }

    static DebugOutputTap* current_;
    void* handler_ = nullptr;
    std::vector<std::string> lines_;
};
DebugOutputTap* DebugOutputTap::current_ = nullptr;

// Prints what it is told; while the dump is being captured its notices go to the debugger
// output too, so they show in their true place after the dump.
class DemoProducer : public IEventProducer {
public:
    explicit DemoProducer(const char* name) : name_(name) {}
    I32 AddEventListener(void* pEvent, U32 lpParam) override {
        char line[160];
        snprintf(line, sizeof line, "    %s: listener %p joins, parameter %u", name_, pEvent,
                 lpParam);
        Say(line);
        return 1;
    }
    I32 RemoveEventListener(void* pEvent) override {
        char line[160];
        snprintf(line, sizeof line, "    %s: listener %p leaves", name_, pEvent);
        Say(line);
        return 1;
    }
    bool toDebugger = false;

private:
    void Say(const char* line) {
        if (toDebugger)
            ::OutputDebugStringA(line);
        else
            printf("%s\n", line);
    }
    const char* name_;
};

// The hall's debug settings file with both dump switches on, for as long as this lives; what
// this created is removed again.
class DemoDebugSettings {
public:
    DemoDebugSettings() {
        const std::string dir = CSiblingModules::HostDirectory();
        config_ = dir + "Config";
        original_ = config_ + "\\Original";
        path_ = original_ + "\\MorvexDebug.ini";
        createdConfig_ = ::CreateDirectoryA(config_.c_str(), nullptr) != 0;
        createdOriginal_ = ::CreateDirectoryA(original_.c_str(), nullptr) != 0;
        existed_ = ::GetFileAttributesA(path_.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (existed_)
            return; // someone's own settings: left as they are
        const char text[] = "[Quenfar.dll]\r\nDumpUnregisteredEventListener=1\r\n"
                            "DumpUnregisteredEventProducer=1\r\n";
        UniqueHandle file(::CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        written_ = file && ::WriteFile(file.Get(), text, sizeof text - 1, &written, nullptr) &&
                   written == sizeof text - 1;
    }
    ~DemoDebugSettings() {
        if (!existed_)
            ::DeleteFileA(path_.c_str());
        if (createdOriginal_)
            ::RemoveDirectoryA(original_.c_str());
        if (createdConfig_)
            ::RemoveDirectoryA(config_.c_str());
    }
    DemoDebugSettings(const DemoDebugSettings&) = delete;
    DemoDebugSettings& operator=(const DemoDebugSettings&) = delete;

    const std::string& Path() const { return path_; }
    bool Written() const { return written_; }
    bool Existed() const { return existed_; }

private:
    std::string config_, original_, path_;
    bool createdConfig_ = false;
    bool createdOriginal_ = false;
    bool existed_ = false;
    bool written_ = false;
};

const U32 kRoomListChanged = 0x10;
const U32 kFriendOnline = 0x20;

void Run(CHallHost& host) {
    DemoDebugSettings settings;
    if (settings.Existed())
        printf("  %s already exists; it is used as it stands\n", settings.Path().c_str());
    else if (settings.Written())
        printf("  wrote %s with both dump switches on, for this section only\n",
               settings.Path().c_str());
    else
        printf("  could not write %s; the dump stays off\n", settings.Path().c_str());

    // The switches are read now, when the manager is made.
    auto* events =
        static_cast<IGlobalEventManager*>(host.CreateObject(quenfar::kGlobalEventManagerClass));
    if (events == nullptr) {
        printf("  no event manager\n");
        return;
    }
    events->SetContext(&host.Context());
    int lobby = 0, roomPanel = 0, chat = 0, buddyList = 0;
    DemoProducer rooms("rooms"), friends("friends");

    printf("  two listeners of event 0x%x register before its producer; nobody is told yet\n",
           kRoomListChanged);
    events->RegisterEventListener(kRoomListChanged, &roomPanel, 2);
    events->RegisterEventListener(kRoomListChanged, &lobby, 1);
    printf("  the producer registers and learns of both, sinks ascending:\n");
    const I32 stored = events->RegisterEventProducer(kRoomListChanged, &rooms);
    printf("  ... result %d\n", stored);
    printf("  a listener registers after it and is told at once:\n");
    events->RegisterEventListener(kRoomListChanged, &chat, 3);
    const I32 again = events->RegisterEventListener(kRoomListChanged, &chat, 9);
    printf("  registering the chat again answers %d; its parameter stays 3\n", again);
    printf("  the lobby unregisters; the producer hears of it before the removal:\n");
    const U32 removed = events->UnregisterEventListener(kRoomListChanged, &lobby);
    printf("  ... %u registration removed\n", removed);

    printf("  event 0x%x: producer first, then the buddy list:\n", kFriendOnline);
    events->RegisterEventProducer(kFriendOnline, &friends);
    events->RegisterEventListener(kFriendOnline, &buddyList, 7);
    printf("  the friends producer unregisters and is told the buddy list leaves;"
           " the buddy list stays registered:\n");
    events->UnregisterEventProducer(kFriendOnline);
    printf("  a null producer is stored under event 0x30; it is never called\n");
    events->RegisterEventProducer(0x30, nullptr);

    printf("  the manager is released with registrations left; debugger output (the producer's"
           " notices go there too meanwhile, to show their place):\n");
    std::vector<std::string> lines;
    {
        DebugOutputTap tap;
        rooms.toDebugger = friends.toDebugger = true;
        events->Release();
        lines = tap.Lines();
    }
    for (const std::string& line : lines)
        printf("    | %s\n", line.c_str());
    if (lines.empty())
        printf("    (nothing: the dump switches are off)\n");
    if (settings.Written())
        printf("  removed %s again\n", settings.Path().c_str());
}
HallRegistrar section({40, "Event manager and its unregistered-event dump", &Run});
} // namespace
