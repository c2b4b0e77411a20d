// Which class IDs the module answers, and what each object says of itself.
#include "../CHallHost.h"
#include "../HallSection.h"

#include <cstdio>

namespace {
// Asks for each ID in the table and prints the answer. The name is just a label: nothing compares
// it with what the object reports, so a wrong row shows up in the output alone.
void Run(CHallHost& host) {
    const struct {
        U32 id;
        const char* name;
    } rows[] = {
        {0x0, "(none)"},
        {quenfar::kGlobalInterfaceManagerClass, "CGlobalInterfaceManager"},
        {quenfar::kGlobalEventManagerClass, "CGlobalEventManager"},
        {quenfar::kShortCutManagerClass, "CShortCutManager"},
        {quenfar::kLazyGlobalInterfaceSupporterClass, "CLazyGlobalInterfaceSupporter"},
        {0x5, "(none)"},
        {quenfar::kProcWndHelperClass, "CProcWndHelper"},
        {quenfar::kCommonAsynClass, "CCommonAsynImpl"},
        {quenfar::kThreadPoolClass, "CThreadPool"},
        {0x6300003, "(none)"},
    };
    for (const auto& row : rows) {
        IObject* object = host.CreateObject(row.id);
        // Null is an answer worth showing, not a failure, so the loop goes on with the next row.
        if (object == nullptr) {
            printf("  CreateObject(0x%08x) -> null            %s\n", row.id, row.name);
            continue;
        }
        printf("  CreateObject(0x%08x) -> version %u, class 0x%08x  %s\n", row.id,
               object->GetVersion(), object->GetClassID(), row.name);
        // Each object is released in its own round, after its version and class have been read.
        object->Release();
    }
}
// Order 10 puts this before the shortcut section, which has 20.
HallRegistrar section({10, "Class table", &Run});
} // namespace
