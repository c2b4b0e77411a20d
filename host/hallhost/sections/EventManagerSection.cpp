// The hall's event broker: a producer learns of its listeners whether they came before or after
// it, and whatever was never unregistered is dumped to the debugger output when the hall's debug
// settings switch the dumps on.
#include "../CHallHost.h"
#include "../HallSection.h"
#include "hostkit/CDebugSettingsFile.h"
#include "hostkit/DebugOutputCapture.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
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

const U32 kRoomListChanged = 0x10;
const U32 kFriendOnline = 0x20;

void Run(CHallHost& host) {
    // Someone's own settings file is used as it stands and left alone.
    CDebugSettingsFile settings;
    const bool written = !settings.Existed() && settings.Write("1", "1");
    if (settings.Existed())
        printf("  %s already exists; it is used as it stands\n", settings.Path().c_str());
    else if (written)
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
        DebugOutputCapture tap;
        rooms.toDebugger = friends.toDebugger = true;
        events->Release();
        lines = tap.Lines();
    }
    for (const std::string& line : lines)
        printf("    | %s\n", line.c_str());
    if (lines.empty())
        printf("    (nothing: the dump switches are off)\n");
    if (written)
        printf("  removed %s again\n", settings.Path().c_str());
}
HallRegistrar section({40, "Event manager and its unregistered-event dump", &Run});
} // namespace
