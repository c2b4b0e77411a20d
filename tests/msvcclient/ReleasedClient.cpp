// A client built as Visual Studio builds one that goes on calling the objects it released, run
// against the checked module: every call through each interface it kept writes one debugger
// line naming the class and the slot, answers the slot's neutral value, and pops exactly what
// the MSVC thiscall pushed; the process goes on to the next.
#include "ClientModules.h"
#include "SlotCall.h"

#include "quenfar/Quenfar.h"

namespace {
const DWORD kDebugPrint = 0x40010006;
const LONG kContinueExecution = -1;
const LONG kContinueSearch = 0;

// The debugger lines of this thread since the last Take, seen before any debugger.
char g_lastLine[512];
long g_lines = 0;
// Failed checks of the class under way.
int g_failed = 0;

LONG WINAPI OnException(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD* record = exception->ExceptionRecord;
    if (record->ExceptionCode != kDebugPrint || record->NumberParameters < 2)
        return kContinueSearch;
    lstrcpynA(g_lastLine, reinterpret_cast<const char*>(record->ExceptionInformation[1]),
              sizeof g_lastLine);
    ++g_lines;
    return kContinueExecution;
}

// The call just made wrote exactly the line of a call after Release, and nothing else.
void ExpectLine(const char* className, const char* slot) {
    char expected[256];
    wsprintfA(expected, "Quenfar.dll (checked): %s::%s called after Release\n", className, slot);
    CheckSlot(g_lines == 1 && lstrcmpA(g_lastLine, expected) == 0, slot,
              "wrote %ld lines, the last \"%s\"; expected \"%s\"\n", g_lines, g_lastLine, expected);
    g_lines = 0;
    g_lastLine[0] = 0;
}

// A slot with a result answers 0 (null) after Release; a void one answers nothing.
template <typename T> bool IsNeutral(T answer) {
    return answer == 0;
}

#define DEAD(object, Class, Interface, Operation, ...)                                             \
    do {                                                                                           \
        SLOT(object, Interface, Operation, __VA_ARGS__);                                           \
        ExpectLine(#Class, #Operation);                                                            \
    } while (false)

#define DEAD_ANSWER(object, Class, Interface, Operation, ...)                                      \
    do {                                                                                           \
        const bool neutral = IsNeutral(SLOT(object, Interface, Operation, __VA_ARGS__));           \
        if (!CheckSlot(neutral, #Interface "::" #Operation,                                        \
                       "answered other than 0 after Release\n"))                                   \
            ++g_failed;                                                                            \
        ExpectLine(#Class, #Operation);                                                            \
    } while (false)

// The prefix, a second Release among it.
template <typename T> void Prefix(T* object, const char* className) {
    const bool version = IsNeutral(SLOT(object, IObject, GetVersion));
    ExpectLine(className, "GetVersion");
    const bool id = IsNeutral(SLOT(object, IObject, GetClassID));
    ExpectLine(className, "GetClassID");
    if (!CheckSlot(version && id, "IObject::GetVersion",
                   "a released %s answered its version or ID\n", className))
        ++g_failed;
    SLOT(object, IObject, Release);
    ExpectLine(className, "Release");
    SLOT(object, ILogicObject, SetContext, nullptr);
    ExpectLine(className, "SetContext");
}

// From here on, the lines and failures of the released object of one class.
void Released() {
    g_lines = 0;
    g_failed = 0;
}

// What the released object of one class showed.
void Report(const char* className) {
    Print("released %s: every call answered from its dead tables: %s\n", className,
          g_failed == 0 ? "passed" : "FAILED");
}

template <typename T> T* Released(quenfar::U32 classId) {
    T* object = static_cast<T*>(quenfar::CreateObject(classId));
    if (!Check(object != nullptr, "CreateObject(0x%x) made nothing\n", classId))
        return nullptr;
    object->SetContext(nullptr);
    object->Release();
    Released();
    return object;
}

// A job that keeps the pool's callback interface it was handed.
class KeepingJob : public quenfar::IThreadWorker {
public:
    void SetPoolCallBack(quenfar::IThreadPoolCallBackInterface* pool) override { pool_ = pool; }
    void SetWorkerCallBack(quenfar::IThreadWorkerCallBack*) override {}
    quenfar::I32 Run(quenfar::U32, quenfar::U32) override { return 1; }
    void Release() override {}
    quenfar::IThreadPoolCallBackInterface* pool_ = nullptr;
};

void Directory() {
    auto* directory =
        Released<quenfar::IGlobalInterfaceManager>(quenfar::kGlobalInterfaceManagerClass);
    if (directory == nullptr)
        return;
    int entry = 0;
    Prefix(directory, "CGlobalInterfaceManager");
    DEAD_ANSWER(directory, CGlobalInterfaceManager, IGlobalInterfaceManager, QueryGlobalInterface,
                7);
    DEAD(directory, CGlobalInterfaceManager, IGlobalInterfaceManager, RegisterGlobalInterface, 7,
         &entry);
    DEAD(directory, CGlobalInterfaceManager, IGlobalInterfaceManager, UnregisterGlobalInterface, 7);
    DEAD(directory, CGlobalInterfaceManager, IGlobalInterfaceManager, SetLazySupporter, nullptr);
    DEAD_ANSWER(directory, CGlobalInterfaceManager, IGlobalInterfaceManager, FindGlobalInterface,
                7);
    Report("CGlobalInterfaceManager");
}

void Broker() {
    auto* broker = Released<quenfar::IGlobalEventManager>(quenfar::kGlobalEventManagerClass);
    if (broker == nullptr)
        return;
    int sink = 0;
    Prefix(broker, "CGlobalEventManager");
    DEAD_ANSWER(broker, CGlobalEventManager, IGlobalEventManager, RegisterEventListener, 5, &sink,
                9);
    DEAD_ANSWER(broker, CGlobalEventManager, IGlobalEventManager, UnregisterEventListener, 5,
                &sink);
    DEAD_ANSWER(broker, CGlobalEventManager, IGlobalEventManager, RegisterEventProducer, 5,
                nullptr);
    DEAD_ANSWER(broker, CGlobalEventManager, IGlobalEventManager, UnregisterEventProducer, 5);
    Report("CGlobalEventManager");
}

void ShortCuts() {
    auto* shortcuts = Released<quenfar::IShortCutManager>(quenfar::kShortCutManagerClass);
    if (shortcuts == nullptr)
        return;
    Prefix(shortcuts, "CShortCutManager");
    DEAD(shortcuts, CShortCutManager, IShortCutManager, ShortCutOp1, 1, 2);
    DEAD(shortcuts, CShortCutManager, IShortCutManager, ShortCutOp2, 3);
    DEAD(shortcuts, CShortCutManager, IShortCutManager, ShortCutOp3, 4, 5);
    DEAD(shortcuts, CShortCutManager, IShortCutManager, ShortCutOp4, 6, 7);
    Report("CShortCutManager");
}

void Supplier() {
    auto* supplier = Released<quenfar::ILazyGlobalInterfaceSupporter>(
        quenfar::kLazyGlobalInterfaceSupporterClass);
    if (supplier == nullptr)
        return;
    Prefix(supplier, "CLazyGlobalInterfaceSupporter");
    DEAD_ANSWER(supplier, CLazyGlobalInterfaceSupporter, ILazyGlobalInterfaceSupporter,
                RegisterLazySupporter);
    DEAD_ANSWER(supplier, CLazyGlobalInterfaceSupporter, ILazyGlobalInterfaceSupporter,
                GetLazyInterface, 0x10001);
    DEAD(supplier, CLazyGlobalInterfaceSupporter, ILazyGlobalInterfaceSupporter,
         UnregisterLazySupporter);
    Report("CLazyGlobalInterfaceSupporter");
}

void Finder() {
    auto* finder = Released<quenfar::IProcWndHelper>(quenfar::kProcWndHelperClass);
    if (finder == nullptr)
        return;
    Prefix(finder, "CProcWndHelper");
    DEAD(finder, CProcWndHelper, IProcWndHelper, EnumProcWnd, nullptr, "hallhost");
    Report("CProcWndHelper");
}

void Deferred() {
    auto* service = Released<quenfar::ICommonAsynImpl>(quenfar::kCommonAsynClass);
    if (service == nullptr)
        return;
    Prefix(service, "CCommonAsynImpl");
    DEAD(service, CCommonAsynImpl, ICommonAsynImpl, SetReservedValue, 3);
    DEAD_ANSWER(service, CCommonAsynImpl, ICommonAsynImpl, ReservedQuery, 3);
    DEAD_ANSWER(service, CCommonAsynImpl, ICommonAsynImpl, StartAsynMessage, nullptr, 1, 2);
    DEAD_ANSWER(service, CCommonAsynImpl, ICommonAsynImpl, RemoveMessageByID, 1);
    DEAD_ANSWER(service, CCommonAsynImpl, ICommonAsynImpl, RemoveMessageByEventObject, nullptr);
    Report("CCommonAsynImpl");
}

void Pool() {
    auto* pool =
        static_cast<quenfar::IThreadPool*>(quenfar::CreateObject(quenfar::kThreadPoolClass));
    if (!Check(pool != nullptr, "CreateObject made no pool\n"))
        return;
    KeepingJob job;
    pool->Initialize(nullptr);
    Check(pool->AddJob(&job, 0, 0, nullptr) == 1, "the pool queued no job\n");
    pool->Finalize();
    pool->Release();
    Released();
    quenfar::IThreadPoolCallBackInterface* callBack = job.pool_;
    if (!Check(callBack != nullptr, "the job was handed no pool callback interface\n"))
        return;
    char text[] = "after Release\n";
    Prefix(pool, "CThreadPool");
    DEAD_ANSWER(pool, CThreadPool, IThreadPool, Initialize, nullptr);
    DEAD_ANSWER(pool, CThreadPool, IThreadPool, AddJob, &job, 0, 0, nullptr);
    DEAD(pool, CThreadPool, IThreadPool, UnregisterCallBack, &job, nullptr);
    DEAD(pool, CThreadPool, IThreadPool, Finalize);
    DEAD_ANSWER(callBack, CThreadPool, IThreadPoolCallBackInterface, Notify, &job, nullptr, 1, 2);
    DEAD_ANSWER(callBack, CThreadPool, IThreadPoolCallBackInterface, Log, text);
    Report("CThreadPool");
}

ClientModules g_modules;
} // namespace

void ClientMain() {
    if (!Check(g_modules.Load(), "the client's modules did not load\n"))
        return;
    void* handler = AddVectoredExceptionHandler(1, &OnException);
    Directory();
    Broker();
    ShortCuts();
    Supplier();
    Finder();
    Deferred();
    Pool();
    RemoveVectoredExceptionHandler(handler);
}
