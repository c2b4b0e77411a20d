// CreateObject + Release per class, beside a bare allocation and free of the same size.
#include "BenchHarness.h"
#include "BenchModule.h"

#include <cstdio>

namespace {
void Run(BenchReport& report) {
    BenchModule module;
    const struct {
        U32 id;
        const char* name;
    } classes[] = {
        {quenfar::kGlobalInterfaceManagerClass, "CGlobalInterfaceManager"},
        {quenfar::kGlobalEventManagerClass, "CGlobalEventManager"},
        {quenfar::kShortCutManagerClass, "CShortCutManager"},
        {quenfar::kLazyGlobalInterfaceSupporterClass, "CLazyGlobalInterfaceSupporter"},
        {quenfar::kProcWndHelperClass, "CProcWndHelper"},
        {quenfar::kCommonAsynClass, "CCommonAsynImpl"},
        {quenfar::kThreadPoolClass, "CThreadPool"},
    };
    const int ops = 2000;
    // The pointer escapes through a volatile store, so the pair cannot be folded away.
    static char* volatile escaped;
    const double floor = BenchBestNsPerOp(5, ops, [] {
        for (int i = 0; i < ops; ++i) {
            escaped = new char[64];
            delete[] escaped;
        }
    });
    for (const auto& c : classes) {
        IObject* probe = module.create(c.id);
        if (probe == nullptr) {
            report.Note(std::string("CreateObject+Release ") + c.name, "not built yet");
            continue;
        }
        probe->Release();
        const double ours = BenchBestNsPerOp(5, ops, [&] {
            for (int i = 0; i < ops; ++i)
                module.create(c.id)->Release();
        });
        report.Cost(std::string("CreateObject+Release ") + c.name + " vs new+delete", ours, floor,
                    "ns/op");
    }
}
BenchRegistrar bench({10, "objects", &Run});
} // namespace
