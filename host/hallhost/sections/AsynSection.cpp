// Deferred calls of the asynchronous service, delivered on real ticks of the hall's timer.
#include "../CHallHost.h"
#include "../HallSection.h"
#include "win32/MessagePump.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
// Prints each delivery and notes it in the list shared by the three handlers, whose length
// PumpUntil watches.
class DemoHandler : public IAsynEvent {
public:
    DemoHandler(const char* name, std::vector<std::string>& order) : name_(name), order_(order) {}
    U32 GetEventVersion() override { return 1; }
    I32 OnAsyn(U32 param1, U32 param2) override {
        printf("    %s.OnAsyn(%u, %u)\n", name_, param1, param2);
        order_.push_back(std::string(name_) + "(" + std::to_string(param1) + ")");
        return 1;
    }

private:
    const char* name_;
    // Refers to the vector in Run, which must outlive the handler.
    std::vector<std::string>& order_;
};

// The hall's message loop, run until `count` deliveries were seen or the time is up.
bool PumpUntil(const std::vector<std::string>& order, size_t count, DWORD timeoutMs) {
    // Comparing with >= ends the wait even if several deliveries in one go carry the list past the
    // count.
    return PumpMessagesUntil([&] { return order.size() >= count; }, timeoutMs);
}

// Queues four messages, withdraws one, pumps the message loop for the rest and then releases the
// service.
void Run(CHallHost& host) {
    auto* service = static_cast<ICommonAsynImpl*>(host.CreateObject(quenfar::kCommonAsynClass));
    if (service == nullptr) {
        printf("  no asynchronous service\n");
        return;
    }
    service->SetContext(&host.Context());
    // SetSwitchLevel creates the switch if nobody has opened it yet. The level goes back to 0 at
    // the end, since the log service is shared with the other sections.
    host.Log()->SetSwitchLevel("CommonAsyn", 512);
    host.EchoLogLines(true);

    std::vector<std::string> order;
    DemoHandler lobby("lobby", order), chat("chat", order), table("table", order);
    printf("  lobby at %p, chat at %p, table at %p\n", static_cast<void*>(&lobby),
           static_cast<void*>(&chat), static_cast<void*>(&table));
    printf("  start lobby(1), chat(2), lobby(3), table(4):\n");
    service->StartAsynMessage(&lobby, 1, 10);
    // Just this ID is kept, because the chat's message is the one withdrawn below.
    const U32 chatId = service->StartAsynMessage(&chat, 2, 20);
    service->StartAsynMessage(&lobby, 3, 30);
    service->StartAsynMessage(&table, 4, 40);
    printf("  chat withdraws its message %u before the tick:\n", chatId);
    service->RemoveMessageByID(chatId);

    printf("  pumping the message loop until the timer ticks (at most 2 s):\n");
    // Four messages less the withdrawn one leave 3 to wait for. In starting order they read
    // lobby(1), lobby(3), table(4).
    const bool delivered = PumpUntil(order, 3, 2000);
    std::string seen;
    for (const std::string& call : order)
        seen += (seen.empty() ? "" : ", ") + call;
    printf("  delivered in order: %s%s\n", seen.c_str(), delivered ? "" : " (timed out)");

    printf("  release:\n");
    // The service goes while the handlers and their list still exist, and before echoing ends, so
    // lines logged during the release are still printed.
    service->Release();
    host.EchoLogLines(false);
    host.Log()->SetSwitchLevel("CommonAsyn", 0);
    // The factory does not reset its counters, so objects made through it before this section are
    // included.
    printf("  timers made %u, given back %u\n", host.Factory()->GetCreatedCount(),
           host.Factory()->GetReleasedCount());
}
// Constructing this object registers Run; nothing else refers to it. Order 50 sorts it behind the
// event manager's 40.
HallRegistrar section({50, "Asynchronous messages on the hall's timer", &Run});
} // namespace
