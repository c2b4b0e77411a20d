#pragma once
#include "quenfar/IThreadPool.h"

#include "quenfar/detail/NamesBegin.h"

namespace quenfar {
// Base of a client's job class T: keeps what the pool hands over and runs T's DoWork. Written
// for every language standard a client may use, hence no override, nullptr or = default.
template <typename T> class TThreadWorkerImpl : public IThreadWorker {
public:
    TThreadWorkerImpl() : pool_(0), callback_(0), threadId_(0) {}

    virtual void SetPoolCallBack(IThreadPoolCallBackInterface* pool) { pool_ = pool; }
    virtual void SetWorkerCallBack(IThreadWorkerCallBack* callback) { callback_ = callback; }
    virtual I32 Run(U32 threadId, U32 param) {
        threadId_ = threadId;
        return DoWork(param);
    }
    virtual void Release() { delete this; }

    // The job's body; 0 makes the thread that ran it leave the pool.
    virtual I32 DoWork(U32 param) = 0;
    virtual ~TThreadWorkerImpl() {}

protected:
    IThreadPoolCallBackInterface* PoolCallBack() const { return pool_; }
    IThreadWorkerCallBack* WorkerCallBack() const { return callback_; }
    U32 RunningThreadId() const { return threadId_; }

    // A notice to this job's callback; 0 when it could not be posted.
    I32 SendNotice(U32 value1, U32 value2) {
        return pool_ != 0 ? pool_->Notify(this, callback_, value1, value2) : 0;
    }

private:
    IThreadPoolCallBackInterface* pool_;
    IThreadWorkerCallBack* callback_;
    U32 threadId_;
};
} // namespace quenfar

#include "quenfar/detail/NamesEnd.h"
