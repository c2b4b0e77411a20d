// Deferred calls: a handler is called back on the next tick of an interval timer, on the
// thread that uses the service. The timer comes from the client's own modules, which are
// already loaded in the client's process (dorvane.dll's factory, Brenlow.dll's timer).
#include "PumpMessages.h"
#include "QuenfarModule.h"

using namespace quenfar;

class Reminder : public IAsynEvent {
public:
    U32 GetEventVersion() override { return 1; }
    I32 OnAsyn(U32 param1, U32 param2) override {
        received = param1 + param2;
        return 1;
    }
    U32 received = 0;
};

int main() {
    // Loaded before Quenfar.dll and unloaded after it, as in the client.
    LoadedModule brenlow("Brenlow.dll");
    LoadedModule dorvane("dorvane.dll");
    QuenfarModule module;
    ICommonAsynImpl* asyn = module.Create<ICommonAsynImpl>(kCommonAsynClass);
    if (asyn == nullptr)
        return 1;

    Reminder reminder;
    U32 id = asyn->StartAsynMessage(&reminder, 40, 2); // 0 would mean refused
    // The ticks come from this thread's message loop.
    bool called = PumpMessagesUntil([&] { return reminder.received != 0; }, 5000);

    // A handler that goes away first withdraws whatever it still has pending.
    asyn->StartAsynMessage(&reminder, 1, 1);
    asyn->RemoveMessageByEventObject(&reminder);
    asyn->Release();
    return id != 0 && called && reminder.received == 42 ? 0 : 1;
}
