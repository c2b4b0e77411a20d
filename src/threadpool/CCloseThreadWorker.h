#pragma once
#include "quenfar/TThreadWorkerImpl.h"

// The job that makes the thread running it leave the pool.
class CCloseThreadWorker : public TThreadWorkerImpl<CCloseThreadWorker> {
public:
    I32 DoWork(U32 param) override;
};
