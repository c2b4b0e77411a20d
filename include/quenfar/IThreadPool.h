#pragma once
#include "quenfar/IObject.h"

class IThreadWorker;
class IThreadWorkerCallBack;

// What a running job reaches the owner thread through; the pool hands it to every job.
class IThreadPoolCallBackInterface {
public:
    // Non-zero when the notice was posted; it reaches the job's callback on the owner thread.
    virtual I32 Notify(IThreadWorker* worker, IThreadWorkerCallBack* callback, U32 value1,
                       U32 value2) = 0;
    // text comes from new[]; non-zero: the pool owns it now, 0: it stays with the caller.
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
};

// Messages of the pool's hidden window "HallThreadPoolWindow" (WM_USER + 500 to 504).
const U32 WM_THREADPOOL_NOTIFY = 1524;
const U32 WM_THREADPOOL_RELEASEWORKER = 1525;
const U32 WM_THREADPOOL_LOG = 1526;
const U32 WM_THREADPOOL_WORKERBEGIN = 1527;
const U32 WM_THREADPOOL_WORKEREND = 1528;
