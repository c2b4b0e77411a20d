// The checked module, seen from a MinGW client that goes on calling objects it released: every
// call through any interface pointer it kept writes one debugger line naming the class and the
// slot, answers the slot's neutral value and pops what the call pushed, and the process goes on.
#include "hostkit/DebugOutputCapture.h"
#include "support/MeasuredCall.h"
#include "support/ModuleFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
// One call on a released object: the slot it goes through, and the call.
struct DeadCall {
    const char* slot;
    std::function<U32()> call;
};

#define DEAD(Interface, object, Operation, ...)                                                    \
    DeadCall {                                                                                     \
        #Operation, [=] {                                                                          \
            return CallMeasured(#Interface "::" #Operation, [=]() __attribute__((always_inline)) { \
                return static_cast<quenfar::Interface*>(object)->Operation(__VA_ARGS__);           \
            });                                                                                    \
        }                                                                                          \
    }

void ExpectDeadCalls(const char* className, const std::vector<DeadCall>& calls) {
    DebugOutputCapture capture;
    std::vector<std::string> expected;
    for (const DeadCall& call : calls) {
        SCOPED_TRACE(call.slot);
        EXPECT_EQ(call.call(), 0u) << "a released object answers each slot's neutral value";
        expected.push_back(std::string("Quenfar.dll (checked): ") + className + "::" + call.slot +
                           " called after Release\n");
    }
    EXPECT_EQ(capture.Lines(), expected);
}

// The prefix every service presents, a second Release among it.
template <typename Interface> std::vector<DeadCall> Prefix(Interface* object) {
    return {
        DEAD(IObject, object, GetVersion), DEAD(IObject, object, GetClassID),
        DEAD(IObject, object, Release),    DEAD(ILogicObject, object, SetContext, nullptr),
        DEAD(IObject, object, Release),
    };
}

template <typename Interface> Interface* Released(QuenfarModule& module, U32 classId) {
    Interface* object = module.CreateAs<Interface>(classId);
    EXPECT_NE(object, nullptr);
    object->SetContext(nullptr);
    object->Release();
    return object;
}

std::vector<DeadCall> Joined(std::vector<DeadCall> first, const std::vector<DeadCall>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class ReleasedObject : public ::testing::Test {
protected:
    QuenfarModule module;
};

TEST_F(ReleasedObject, InterfaceDirectory) {
    auto* directory =
        Released<IGlobalInterfaceManager>(module, quenfar::kGlobalInterfaceManagerClass);
    int storage = 0;
    void* const entry = &storage;
    ExpectDeadCalls(
        "CGlobalInterfaceManager",
        Joined(Prefix(directory),
               {DEAD(IGlobalInterfaceManager, directory, QueryGlobalInterface, 7),
                DEAD(IGlobalInterfaceManager, directory, RegisterGlobalInterface, 7, entry),
                DEAD(IGlobalInterfaceManager, directory, UnregisterGlobalInterface, 7),
                DEAD(IGlobalInterfaceManager, directory, SetLazySupporter, nullptr),
                DEAD(IGlobalInterfaceManager, directory, FindGlobalInterface, 7)}));
}

TEST_F(ReleasedObject, EventBroker) {
    auto* broker = Released<IGlobalEventManager>(module, quenfar::kGlobalEventManagerClass);
    int storage = 0;
    void* const sink = &storage;
    ExpectDeadCalls("CGlobalEventManager",
                    Joined(Prefix(broker),
                           {DEAD(IGlobalEventManager, broker, RegisterEventListener, 5, sink, 9),
                            DEAD(IGlobalEventManager, broker, UnregisterEventListener, 5, sink),
                            DEAD(IGlobalEventManager, broker, RegisterEventProducer, 5, nullptr),
                            DEAD(IGlobalEventManager, broker, UnregisterEventProducer, 5)}));
}

TEST_F(ReleasedObject, ShortCutManager) {
    auto* shortcuts = Released<IShortCutManager>(module, quenfar::kShortCutManagerClass);
    ExpectDeadCalls(
        "CShortCutManager",
        Joined(Prefix(shortcuts), {DEAD(IShortCutManager, shortcuts, ShortCutOp1, 1, 2),
                                   DEAD(IShortCutManager, shortcuts, ShortCutOp2, 3),
                                   DEAD(IShortCutManager, shortcuts, ShortCutOp3, 4, 5),
                                   DEAD(IShortCutManager, shortcuts, ShortCutOp4, 6, 7)}));
}

TEST_F(ReleasedObject, LazySupplier) {
    auto* supplier = Released<ILazyGlobalInterfaceSupporter>(
        module, quenfar::kLazyGlobalInterfaceSupporterClass);
    ExpectDeadCalls(
        "CLazyGlobalInterfaceSupporter",
        Joined(Prefix(supplier),
               {DEAD(ILazyGlobalInterfaceSupporter, supplier, RegisterLazySupporter),
                DEAD(ILazyGlobalInterfaceSupporter, supplier, GetLazyInterface, 0x10001),
                DEAD(ILazyGlobalInterfaceSupporter, supplier, UnregisterLazySupporter)}));
}

TEST_F(ReleasedObject, WindowFinder) {
    auto* finder = Released<IProcWndHelper>(module, quenfar::kProcWndHelperClass);
    ExpectDeadCalls(
        "CProcWndHelper",
        Joined(Prefix(finder), {DEAD(IProcWndHelper, finder, EnumProcWnd, nullptr, "hallhost")}));
}

TEST_F(ReleasedObject, DeferredCalls) {
    auto* service = Released<ICommonAsynImpl>(module, quenfar::kCommonAsynClass);
    ExpectDeadCalls("CCommonAsynImpl",
                    Joined(Prefix(service),
                           {DEAD(ICommonAsynImpl, service, SetReservedValue, 3),
                            DEAD(ICommonAsynImpl, service, ReservedQuery, 3),
                            DEAD(ICommonAsynImpl, service, StartAsynMessage, nullptr, 1, 2),
                            DEAD(ICommonAsynImpl, service, RemoveMessageByID, 1),
                            DEAD(ICommonAsynImpl, service, RemoveMessageByEventObject, nullptr)}));
}

// A job that keeps the pool's callback interface it was handed, as a careless one would.
class KeepingJob : public IThreadWorker {
public:
    void SetPoolCallBack(IThreadPoolCallBackInterface* pool) override { pool_ = pool; }
    void SetWorkerCallBack(IThreadWorkerCallBack*) override {}
    I32 Run(U32, U32) override { return 1; }
    void Release() override {}
    IThreadPoolCallBackInterface* Pool() const { return pool_; }

private:
    IThreadPoolCallBackInterface* pool_ = nullptr;
};

TEST_F(ReleasedObject, ThreadPoolAndTheInterfaceItsJobsKept) {
    auto* pool = module.CreateAs<IThreadPool>(quenfar::kThreadPoolClass);
    ASSERT_NE(pool, nullptr);
    pool->Initialize(nullptr);
    KeepingJob job;
    ASSERT_EQ(pool->AddJob(&job, 0, 0, nullptr), 1);
    pool->Finalize();
    pool->Release();
    IThreadPoolCallBackInterface* callBack = job.Pool();
    ASSERT_NE(callBack, nullptr);
    char line[] = "after Release\n";
    IThreadWorker* const worker = &job;
    char* const text = line;
    ExpectDeadCalls(
        "CThreadPool",
        Joined(Prefix(pool),
               {DEAD(IThreadPool, pool, Initialize, nullptr),
                DEAD(IThreadPool, pool, AddJob, worker, 0, 0, nullptr),
                DEAD(IThreadPool, pool, UnregisterCallBack, worker, nullptr),
                DEAD(IThreadPool, pool, Finalize),
                DEAD(IThreadPoolCallBackInterface, callBack, Notify, worker, nullptr, 1, 2),
                DEAD(IThreadPoolCallBackInterface, callBack, Log, text)}));
}
} // namespace
