// The boundary guard: an exception that reaches it becomes the operation's neutral result and
// two debugger lines, the operation (named after the concrete class) and what was caught.
#include "frame/BoundaryGuard.h"
#include "frame/ILogicObjectImpl.h"
#include "hostkit/DebugOutputCapture.h"
#include "lazy/CLazyGlobalInterfaceSupporter.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
// A client's own exception type, with no standard base.
struct ClientError {
    int code;
};

struct EscapeCase {
    const char* what;
    void (*raise)();
    std::string caught; // the second line after the operation's name
};

std::vector<EscapeCase> Cases() {
    return {
        {"a standard exception", [] { throw std::runtime_error("disk full"); },
         " caught a standard exception: disk full\n"},
        {"memory running out", [] { throw std::bad_alloc(); },
         std::string(" caught a standard exception: ") + std::bad_alloc().what() + "\n"},
        {"an empty what()", [] { throw std::runtime_error(""); },
         " caught a standard exception: \n"},
        {"an int", [] { throw 42; }, " caught an unknown exception\n"},
        {"a client's own type", [] { throw ClientError{7}; }, " caught an unknown exception\n"},
    };
}

std::vector<std::string> Reported(const std::string& operation, const std::string& caught) {
    const std::string named = "Quenfar.dll: " + operation;
    return {named + " stopped by an exception\n", named + caught};
}

// A class built on the templates, whose hook raises what the case raises.
class GuardProbe : public ILogicObjectImpl<0x78, 1, GuardProbe, ILogicObject> {
public:
    static constexpr char kClassName[] = "GuardProbe";
    void OnContextSet() override {
        if (raise != nullptr)
            raise();
    }
    void (*raise)() = nullptr;
};

// The host asked for the directory raises what the case raises.
class RaisingHost : public IHostContext {
public:
    explicit RaisingHost(void (*raise)()) : raise_(raise) {}
    ILogicObject* CreateModuleObject(ILogicObject*, const char*, U32) override { return nullptr; }
    IGlobalInterfaceManager* GetGlobalInterfaceManager() override {
        raise_();
        return nullptr;
    }

private:
    void (*raise_)();
};

TEST(BoundaryGuard, NamesTheOperationAndWhatWasCaught) {
    for (const EscapeCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        DebugOutputCapture capture;
        EXPECT_EQ(Guarded("Caller::Answer", 7,
                          [&] {
                              c.raise();
                              return 1;
                          }),
                  7);
        bool ran = false;
        Guarded(GuardedOperation{"Caller", "Step"}, [&] {
            ran = true;
            c.raise();
        });
        EXPECT_TRUE(ran);
        std::vector<std::string> expected = Reported("Caller::Answer", c.caught);
        for (const std::string& line : Reported("Caller::Step", c.caught))
            expected.push_back(line);
        EXPECT_EQ(capture.Lines(), expected);
    }
}

TEST(BoundaryGuard, WritesNothingWhenNothingIsThrown) {
    DebugOutputCapture capture;
    EXPECT_EQ(Guarded("Caller::Answer", 7, [] { return 1; }), 1);
    Guarded("Caller::Step", [] {});
    EXPECT_TRUE(capture.Lines().empty());
}

TEST(BoundaryGuard, OperationsOfTheModulesClassesNameTheConcreteClass) {
    for (const EscapeCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        DebugOutputCapture capture;
        // The template's SetContext, named after the class built on it.
        GuardProbe probe;
        probe.raise = c.raise;
        RaisingHost host(c.raise);
        probe.SetContext(&host);
        // A service's own operation, whose callee is the client's host context.
        CLazyGlobalInterfaceSupporter* supplier = new CLazyGlobalInterfaceSupporter();
        supplier->SetContext(&host);
        EXPECT_EQ(supplier->RegisterLazySupporter(), 0);
        supplier->Release();

        std::vector<std::string> expected = Reported("GuardProbe::SetContext", c.caught);
        for (const std::string& line :
             Reported("CLazyGlobalInterfaceSupporter::RegisterLazySupporter", c.caught))
            expected.push_back(line);
        EXPECT_EQ(capture.Lines(), expected);
    }
}
} // namespace
