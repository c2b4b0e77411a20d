#pragma once
#include "quenfar/IThreadPool.h"

// Base of a job class T: keeps what the pool hands over and runs T's DoWork.
template <typename T> class TThreadWorkerImpl : public IThreadWorker {
public:
    void SetPoolCallBack(IThreadPoolCallBackInterface* pool) override { pool_ = pool; }
    void SetWorkerCallBack(IThreadWorkerCallBack* callback) override { callback_ = callback; }
    I32 Run(U32 threadId, U32 param) override {
        threadId_ = threadId;
        return DoWork(param);
    }
    void Release() override { delete this; }

    // The job's body; 0 makes the thread that ran it leave the pool.
    virtual I32 DoWork(U32 param) = 0;
    virtual ~TThreadWorkerImpl() = default;

protected:
    IThreadPoolCallBackInterface* PoolCallBack() const { return pool_; }
    IThreadWorkerCallBack* WorkerCallBack() const { return callback_; }
    U32 RunningThreadId() const { return threadId_; }

    // A notice to this job's callback; 0 when it could not be posted.
    I32 SendNotice(U32 value1, U32 value2) {
        return pool_ != nullptr ? pool_->Notify(this, callback_, value1, value2) : 0;
    }

private:
    IThreadPoolCallBackInterface* pool_ = nullptr;
    IThreadWorkerCallBack* callback_ = nullptr;
    U32 threadId_ = 0;
};
