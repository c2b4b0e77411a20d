// The checked build's end of a released object. The object is destroyed as the shipped build
// destroys it (its destructor runs, with everything it tells the client's components), but
// its storage is kept, and every table pointer in it, the second bases' included, is pointed
// at a table of dead entries. A later call through any interface pointer the client kept
// writes one debugger line naming the class and the slot and answers the slot's neutral
// value, instead of running on freed memory.
//
// Each dead table is a class of its own that overrides every slot of the interface it stands
// in for, with the slot's own parameters, so the compiler makes each entry pop what the caller
// pushed (every slot is thiscall: the callee pops). After the interface's slots come those the
// live class's table adds (its destructor, OnContextSet, RegisterCallBack, and, in the MinGW
// layout, a second copy of each operation of a second base that the class overrides), so the
// table is as long as the live one. abi/dead_tables.py holds each dead table to the live table
// it replaces, slot by slot, and to abi/Quenfar.abi.
#include "frame/DeadObjects.h"
#include "asyn/CCommonAsynImpl.h"
#include "frame/CShortCutManager.h"
#include "frame/DebugTrace.h"
#include "frame/IObjectImpl.h"
#include "lazy/CLazyGlobalInterfaceSupporter.h"
#include "procwnd/CProcWndHelper.h"
#include "registry/CGlobalEventManager.h"
#include "registry/CGlobalInterfaceManager.h"
#include "threadpool/CThreadPool.h"

#include <new>

namespace {
template <typename Impl> struct ClassName {
    static constexpr const char* kValue = Impl::kClassName;
};
template <> struct ClassName<CGlobalInterfaceManager> {
    static constexpr const char* kValue = "CGlobalInterfaceManager";
};
template <> struct ClassName<CGlobalEventManager> {
    static constexpr const char* kValue = "CGlobalEventManager";
};
template <> struct ClassName<CShortCutManager> {
    static constexpr const char* kValue = "CShortCutManager";
};

template <typename Impl> void CalledAfterRelease(const char* slot) {
    DebugTrace("Quenfar.dll (checked): %s::%s called after Release\n", ClassName<Impl>::kValue,
               slot);
}

// The slots of one interface, each answering its neutral value. Specialised per interface.
template <typename Impl, typename Intf> class DeadSlots;

// The IObject and ILogicObject prefix of every service interface.
template <typename Impl, typename Intf> class DeadPrefix : public Intf {
public:
    U32 GetVersion() override {
        CalledAfterRelease<Impl>("GetVersion");
        return 0;
    }
    U32 GetClassID() override {
        CalledAfterRelease<Impl>("GetClassID");
        return 0;
    }
    void Release() override { CalledAfterRelease<Impl>("Release"); }
    void SetContext(IHostContext*) override { CalledAfterRelease<Impl>("SetContext"); }
};

template <typename Impl>
class DeadSlots<Impl, IGlobalInterfaceManager> : public DeadPrefix<Impl, IGlobalInterfaceManager> {
public:
    void* QueryGlobalInterface(U32) override {
        CalledAfterRelease<Impl>("QueryGlobalInterface");
        return nullptr;
    }
    void RegisterGlobalInterface(U32, void*) override {
        CalledAfterRelease<Impl>("RegisterGlobalInterface");
    }
    void UnregisterGlobalInterface(U32) override {
        CalledAfterRelease<Impl>("UnregisterGlobalInterface");
    }
    void SetLazySupporter(ILazyGlobalInterfaceSupporter*) override {
        CalledAfterRelease<Impl>("SetLazySupporter");
    }
    void* FindGlobalInterface(U32) override {
        CalledAfterRelease<Impl>("FindGlobalInterface");
        return nullptr;
    }
};

template <typename Impl>
class DeadSlots<Impl, IGlobalEventManager> : public DeadPrefix<Impl, IGlobalEventManager> {
public:
    I32 RegisterEventListener(U32, void*, U32) override {
        CalledAfterRelease<Impl>("RegisterEventListener");
        return 0;
    }
    U32 UnregisterEventListener(U32, void*) override {
        CalledAfterRelease<Impl>("UnregisterEventListener");
        return 0;
    }
    I32 RegisterEventProducer(U32, IEventProducer*) override {
        CalledAfterRelease<Impl>("RegisterEventProducer");
        return 0;
    }
    U32 UnregisterEventProducer(U32) override {
        CalledAfterRelease<Impl>("UnregisterEventProducer");
        return 0;
    }
};

template <typename Impl>
class DeadSlots<Impl, IShortCutManager> : public DeadPrefix<Impl, IShortCutManager> {
public:
    void ShortCutOp1(U32, U32) override { CalledAfterRelease<Impl>("ShortCutOp1"); }
    void ShortCutOp2(U32) override { CalledAfterRelease<Impl>("ShortCutOp2"); }
    void ShortCutOp3(U32, U32) override { CalledAfterRelease<Impl>("ShortCutOp3"); }
    void ShortCutOp4(U32, U32) override { CalledAfterRelease<Impl>("ShortCutOp4"); }
};

template <typename Impl>
class DeadSlots<Impl, ILazyGlobalInterfaceSupporter>
    : public DeadPrefix<Impl, ILazyGlobalInterfaceSupporter> {
public:
    I32 RegisterLazySupporter() override {
        CalledAfterRelease<Impl>("RegisterLazySupporter");
        return 0;
    }
    void UnregisterLazySupporter() override { CalledAfterRelease<Impl>("UnregisterLazySupporter"); }
    void* GetLazyInterface(U32) override {
        CalledAfterRelease<Impl>("GetLazyInterface");
        return nullptr;
    }
};

template <typename Impl>
class DeadSlots<Impl, IProcWndHelper> : public DeadPrefix<Impl, IProcWndHelper> {
public:
    void EnumProcWnd(IProcWndCallBack*, const char*) override {
        CalledAfterRelease<Impl>("EnumProcWnd");
    }
};

template <typename Impl>
class DeadSlots<Impl, ICommonAsynImpl> : public DeadPrefix<Impl, ICommonAsynImpl> {
public:
    void SetReservedValue(U32) override { CalledAfterRelease<Impl>("SetReservedValue"); }
    I32 ReservedQuery(U32) override {
        CalledAfterRelease<Impl>("ReservedQuery");
        return 0;
    }
    U32 StartAsynMessage(IAsynEvent*, U32, U32) override {
        CalledAfterRelease<Impl>("StartAsynMessage");
        return 0;
    }
    I32 RemoveMessageByID(U32) override {
        CalledAfterRelease<Impl>("RemoveMessageByID");
        return 0;
    }
    I32 RemoveMessageByEventObject(IAsynEvent*) override {
        CalledAfterRelease<Impl>("RemoveMessageByEventObject");
        return 0;
    }
};

template <typename Impl> class DeadSlots<Impl, IThreadPool> : public DeadPrefix<Impl, IThreadPool> {
public:
    I32 Initialize(IThreadLog*) override {
        CalledAfterRelease<Impl>("Initialize");
        return 0;
    }
    void Finalize() override { CalledAfterRelease<Impl>("Finalize"); }
    // 0: nothing queued, the worker stays the caller's.
    I32 AddJob(IThreadWorker*, U32, U32, IThreadWorkerCallBack*) override {
        CalledAfterRelease<Impl>("AddJob");
        return 0;
    }
    void UnregisterCallBack(IThreadWorker*, IThreadWorkerCallBack*) override {
        CalledAfterRelease<Impl>("UnregisterCallBack");
    }
};

// The second bases, called by the client's components rather than by the client.

template <typename Impl>
class DeadSlots<Impl, ILogSwitchLevelChangeAware> : public ILogSwitchLevelChangeAware {
public:
    void OnSwitchLevelChange(I32) override { CalledAfterRelease<Impl>("OnSwitchLevelChange"); }
};

template <typename Impl> class DeadSlots<Impl, IIntervalEvent2> : public IIntervalEvent2 {
public:
    U32 GetEventVersion() override {
        CalledAfterRelease<Impl>("GetEventVersion");
        return 0;
    }
    I32 OnInterval(U32) override {
        CalledAfterRelease<Impl>("OnInterval");
        return 0;
    }
};

template <typename Impl>
class DeadSlots<Impl, IThreadPoolCallBackInterface> : public IThreadPoolCallBackInterface {
public:
    I32 Notify(IThreadWorker*, IThreadWorkerCallBack*, U32, U32) override {
        CalledAfterRelease<Impl>("Notify");
        return 0;
    }
    // 0: the text stays the caller's.
    I32 Log(char*) override {
        CalledAfterRelease<Impl>("Log");
        return 0;
    }
};

// What a hand-written class adds after its interface: the virtual destructor. The deleting
// one frees nothing: the storage is kept.
template <typename Impl, typename Intf> class DeadDestructor : public DeadSlots<Impl, Intf> {
public:
    virtual ~DeadDestructor() {
        DebugTrace("Quenfar.dll (checked): %s::~%s called after Release\n", ClassName<Impl>::kValue,
                   ClassName<Impl>::kValue);
    }
    static void operator delete(void*) noexcept {}
};

// What IObjectImpl and ILogicObjectImpl add: the destructor, then OnContextSet.
template <typename Impl, typename Intf>
class DeadLogicObjectImpl : public DeadDestructor<Impl, Intf> {
public:
    virtual void OnContextSet() { CalledAfterRelease<Impl>("OnContextSet"); }
};

// The table put over the Intf pointer of a released Impl. A second base has only its slots.
template <typename Impl, typename Intf> class DeadTable final : public DeadSlots<Impl, Intf> {};

template <>
class DeadTable<CGlobalInterfaceManager, IGlobalInterfaceManager> final
    : public DeadDestructor<CGlobalInterfaceManager, IGlobalInterfaceManager> {};

template <>
class DeadTable<CGlobalEventManager, IGlobalEventManager> final
    : public DeadDestructor<CGlobalEventManager, IGlobalEventManager> {};

template <>
class DeadTable<CShortCutManager, IShortCutManager> final
    : public DeadDestructor<CShortCutManager, IShortCutManager> {};

template <>
class DeadTable<CLazyGlobalInterfaceSupporter, ILazyGlobalInterfaceSupporter> final
    : public DeadLogicObjectImpl<CLazyGlobalInterfaceSupporter, ILazyGlobalInterfaceSupporter> {};

template <>
class DeadTable<CProcWndHelper, IProcWndHelper> final
    : public DeadLogicObjectImpl<CProcWndHelper, IProcWndHelper> {};

// In the MinGW (Itanium) layout an operation of a second base that the class overrides has a
// slot in the main table too, after the slots the class inherits.
template <>
class DeadTable<CCommonAsynImpl, ICommonAsynImpl> final
    : public DeadLogicObjectImpl<CCommonAsynImpl, ICommonAsynImpl> {
public:
    virtual I32 OnInterval(U32) {
        CalledAfterRelease<CCommonAsynImpl>("OnInterval");
        return 0;
    }
};

template <>
class DeadTable<CThreadPool, IThreadPool> final
    : public DeadLogicObjectImpl<CThreadPool, IThreadPool> {
public:
    virtual I32 Notify(IThreadWorker*, IThreadWorkerCallBack*, U32, U32) {
        CalledAfterRelease<CThreadPool>("Notify");
        return 0;
    }
    virtual I32 Log(char*) {
        CalledAfterRelease<CThreadPool>("Log");
        return 0;
    }
    virtual CThreadPoolCallBack::Hold RegisterCallBack(IThreadWorker*, IThreadWorkerCallBack*) {
        CalledAfterRelease<CThreadPool>("RegisterCallBack");
        return 0;
    }
};

// One table pointer of a released object, found while the object was alive, and the dead
// table that goes there.
template <typename Dead> struct TableAt {
    void* at;
};

template <typename Impl, typename Intf> TableAt<DeadTable<Impl, Intf>> Over(Intf* table) {
    return {table};
}

template <typename Impl, typename... Dead> void KeepAs(Impl* object, TableAt<Dead>... tables) {
    object->~Impl();
    ((void)new (tables.at) Dead, ...);
}

// Every table pointer of each class: its main interface, then its second bases.
template <typename Impl> struct Tables;

template <> struct Tables<CGlobalInterfaceManager> {
    static void Keep(CGlobalInterfaceManager* o) {
        KeepAs(o, Over<CGlobalInterfaceManager, IGlobalInterfaceManager>(o));
    }
};
template <> struct Tables<CGlobalEventManager> {
    static void Keep(CGlobalEventManager* o) {
        KeepAs(o, Over<CGlobalEventManager, IGlobalEventManager>(o));
    }
};
template <> struct Tables<CShortCutManager> {
    static void Keep(CShortCutManager* o) {
        KeepAs(o, Over<CShortCutManager, IShortCutManager>(o));
    }
};
template <> struct Tables<CLazyGlobalInterfaceSupporter> {
    static void Keep(CLazyGlobalInterfaceSupporter* o) {
        KeepAs(o, Over<CLazyGlobalInterfaceSupporter, ILazyGlobalInterfaceSupporter>(o),
               Over<CLazyGlobalInterfaceSupporter>(o->LevelChangeAware()));
    }
};
template <> struct Tables<CProcWndHelper> {
    static void Keep(CProcWndHelper* o) {
        KeepAs(o, Over<CProcWndHelper, IProcWndHelper>(o),
               Over<CProcWndHelper>(o->LevelChangeAware()));
    }
};
template <> struct Tables<CCommonAsynImpl> {
    static void Keep(CCommonAsynImpl* o) {
        KeepAs(o, Over<CCommonAsynImpl, ICommonAsynImpl>(o),
               Over<CCommonAsynImpl>(o->LevelChangeAware()),
               Over<CCommonAsynImpl, IIntervalEvent2>(o));
    }
};
template <> struct Tables<CThreadPool> {
    static void Keep(CThreadPool* o) {
        KeepAs(o, Over<CThreadPool, IThreadPool>(o), Over<CThreadPool>(o->LevelChangeAware()),
               Over<CThreadPool, IThreadPoolCallBackInterface>(o));
    }
};
} // namespace

template <typename Impl> void KeepReleased(Impl* object) noexcept {
    static_assert(kKeepsDeadTables<Impl>, "DeadObjects.h names the classes kept");
    Tables<Impl>::Keep(object);
}

template void KeepReleased(CGlobalInterfaceManager*) noexcept;
template void KeepReleased(CGlobalEventManager*) noexcept;
template void KeepReleased(CShortCutManager*) noexcept;
template void KeepReleased(CLazyGlobalInterfaceSupporter*) noexcept;
template void KeepReleased(CProcWndHelper*) noexcept;
template void KeepReleased(CCommonAsynImpl*) noexcept;
template void KeepReleased(CThreadPool*) noexcept;
