#pragma once
#include "quenfar/IObject.h"

#include "quenfar/detail/NamesBegin.h"

// A plain <windows.h> brings <winspool.h>, which defines AddJob as AddJobA or AddJobW. The
// pool's operation keeps its own name whichever header comes first, and AddJobA and AddJobW
// forward to it, so pool->AddJob(...) works with the macro and without. Non-virtual members
// leave the virtual table as it is. A client's own macros for the pool's message IDs stand
// aside here the same way.
#pragma push_macro("AddJob")
#pragma push_macro("WM_THREADPOOL_NOTIFY")
#pragma push_macro("WM_THREADPOOL_RELEASEWORKER")
#pragma push_macro("WM_THREADPOOL_LOG")
#pragma push_macro("WM_THREADPOOL_WORKERBEGIN")
#pragma push_macro("WM_THREADPOOL_WORKEREND")
#undef AddJob
#undef WM_THREADPOOL_NOTIFY
#undef WM_THREADPOOL_RELEASEWORKER
#undef WM_THREADPOOL_LOG
#undef WM_THREADPOOL_WORKERBEGIN
#undef WM_THREADPOOL_WORKEREND

namespace quenfar {
class IThreadWorker;
class IThreadWorkerCallBack;

// What a running job reaches the owner thread through; the pool hands it to every job.
class IThreadPoolCallBackInterface {
public:
    // Non-zero when the notice was posted; it reaches the job's callback on the owner thread.
    virtual I32 Notify(IThreadWorker* worker, IThreadWorkerCallBack* callback, U32 value1,
                       U32 value2) = 0;
    // text is a whole block of msvcrt's new[] or of the process heap (ProcessHeapLogText.h);
    // non-zero: the pool owns it now and frees it there (a block of any other heap it keeps),
    // 0: it stays with the caller.
    virtual I32 Log(char* text) = 0;
};

// One job. Without the auto-delete flag it stays the client's.
class IThreadWorker {
public:
    virtual void SetPoolCallBack(IThreadPoolCallBackInterface* pool) = 0;
    virtual void SetWorkerCallBack(IThreadWorkerCallBack* callback) = 0;
    // Runs on a pool thread; 0 ends that thread after this job.
    virtual I32 Run(U32 threadId, U32 param) = 0;
    virtual void Release() = 0;
};

// Implemented by the client; every call arrives on the owner thread. Results are ignored.
class IThreadWorkerCallBack {
public:
    virtual I32 OnWorkerBegin(IThreadWorker* worker, IThreadWorkerCallBack* callback) = 0;
    virtual I32 OnWorkerEnd(IThreadWorker* worker, IThreadWorkerCallBack* callback) = 0;
    virtual I32 OnWorkerNotify(IThreadWorker* worker, IThreadWorkerCallBack* callback, U32 value1,
                               U32 value2) = 0;
};

// Where the pool's lines go. The pool never destroys a log it was given.
class IThreadLog {
public:
    virtual void Output(const char* line) = 0;
    virtual ~IThreadLog() {}
};

// A self-sizing set of worker threads; its operations belong to the owner thread, the thread
// that called Initialize and runs a message loop.
class IThreadPool : public ILogicObject {
public:
    virtual I32 Initialize(IThreadLog* log) = 0;
    virtual void Finalize() = 0;
    virtual I32 AddJob(IThreadWorker* worker, U32 param, U32 autoDelete,
                       IThreadWorkerCallBack* callback) = 0;
    virtual void UnregisterCallBack(IThreadWorker* worker, IThreadWorkerCallBack* callback) = 0;

    // AddJob under the names the SDK's macro gives it.
    I32 AddJobA(IThreadWorker* worker, U32 param, U32 autoDelete, IThreadWorkerCallBack* callback) {
        return AddJob(worker, param, autoDelete, callback);
    }
    I32 AddJobW(IThreadWorker* worker, U32 param, U32 autoDelete, IThreadWorkerCallBack* callback) {
        return AddJob(worker, param, autoDelete, callback);
    }
};

// Messages of the pool's hidden window "HallThreadPoolWindow" (WM_USER + 500 to 504).
const U32 WM_THREADPOOL_NOTIFY = 1524;
const U32 WM_THREADPOOL_RELEASEWORKER = 1525;
const U32 WM_THREADPOOL_LOG = 1526;
const U32 WM_THREADPOOL_WORKERBEGIN = 1527;
const U32 WM_THREADPOOL_WORKEREND = 1528;
} // namespace quenfar

#pragma pop_macro("WM_THREADPOOL_WORKEREND")
#pragma pop_macro("WM_THREADPOOL_WORKERBEGIN")
#pragma pop_macro("WM_THREADPOOL_LOG")
#pragma pop_macro("WM_THREADPOOL_RELEASEWORKER")
#pragma pop_macro("WM_THREADPOOL_NOTIFY")
#pragma pop_macro("AddJob")

#include "quenfar/detail/NamesEnd.h"
