#pragma once
#include "quenfar/TThreadWorkerImpl.h"

// The job that makes the thread running it leave the pool. One instance serves every close job
// of every pool: made at load, it needs no memory when a thread is to leave (the manager
// retires threads while memory may be out), and its release does nothing.
class CCloseThreadWorker : public TThreadWorkerImpl<CCloseThreadWorker> {
public:
    static CCloseThreadWorker& Shared();

    // Its runs overlap on many threads: it stores nothing.
    I32 Run(U32 threadId, U32 param) override;
    void Release() override {}
    I32 DoWork(U32 param) override;
};
