// Creates three services through the import library and checks each answers as documented.
#include <quenfar/Quenfar.h>

#include <cstdio>
#include <memory>

using namespace quenfar;

namespace {
int g_failures = 0;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "wrong answer: %s\n", what);
        ++g_failures;
    }
}

// A producer of the client's own, called back by the event manager through its table.
struct CountingProducer : IEventProducer {
    void* lastSink = nullptr;
    U32 lastParam = 0;
    int added = 0;
    int removed = 0;

    I32 AddEventListener(void* pEvent, U32 lpParam) override {
        lastSink = pEvent;
        lastParam = lpParam;
        ++added;
        return 0;
    }
    I32 RemoveEventListener(void* pEvent) override {
        lastSink = pEvent;
        ++removed;
        return 0;
    }
};

// Objects die through Release, never through delete.
struct ReleaseObject {
    void operator()(IObject* object) const { object->Release(); }
};
template <typename T> using Owned = std::unique_ptr<T, ReleaseObject>;

template <typename T> Owned<T> Create(U32 classId) {
    IObject* object = CreateObject(classId);
    Check(object != nullptr, "CreateObject answered null");
    if (object != nullptr)
        Check(object->GetClassID() == classId, "object carries another class ID");
    return Owned<T>(static_cast<T*>(object));
}

void UseDirectory() {
    Owned<IGlobalInterfaceManager> directory =
        Create<IGlobalInterfaceManager>(kGlobalInterfaceManagerClass);
    if (directory == nullptr)
        return;
    int shared = 0;
    directory->RegisterGlobalInterface(0x7001, &shared);
    Check(directory->QueryGlobalInterface(0x7001) == &shared, "registered interface not found");
    Check(directory->FindGlobalInterface(0x7002) == nullptr, "unknown interface found");
    directory->UnregisterGlobalInterface(0x7001);
    Check(directory->QueryGlobalInterface(0x7001) == nullptr, "withdrawn interface still found");
}

void UseEventManager() {
    Owned<IGlobalEventManager> events = Create<IGlobalEventManager>(kGlobalEventManagerClass);
    if (events == nullptr)
        return;
    CountingProducer producer;
    int sink = 0;
    Check(events->RegisterEventProducer(0x51, &producer) == 1, "producer not stored");
    Check(events->RegisterEventProducer(0x51, &producer) == 0, "second producer stored");
    Check(events->RegisterEventListener(0x51, &sink, 0xBEEF) == 1, "listener not added");
    Check(producer.added == 1 && producer.lastSink == &sink && producer.lastParam == 0xBEEF,
          "producer not told of the listener");
    Check(events->RegisterEventListener(0x51, &sink, 1) == 0, "listener added twice");
    Check(events->UnregisterEventListener(0x51, &sink) == 1, "listener not removed");
    Check(producer.removed == 1 && producer.lastSink == &sink, "producer not told of the leave");
    Check(events->UnregisterEventProducer(0x51) == 1, "producer not removed");
}

void UseShortCutManager() {
    Owned<IShortCutManager> shortcuts = Create<IShortCutManager>(kShortCutManagerClass);
    if (shortcuts == nullptr)
        return;
    shortcuts->SetContext(nullptr);
    shortcuts->ShortCutOp1(1, 2);
    shortcuts->ShortCutOp2(3);
    shortcuts->ShortCutOp3(4, 5);
    shortcuts->ShortCutOp4(6, 7);
}
} // namespace

int main() {
    UseDirectory();
    UseEventManager();
    UseShortCutManager();
    Owned<IObject> unknown(CreateObject(0x7777));
    Check(unknown == nullptr, "unknown class ID made an object");
    if (g_failures == 0)
        std::printf("linked client: all services answered\n");
    return g_failures == 0 ? 0 : 1;
}
