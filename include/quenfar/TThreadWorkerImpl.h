#pragma once
#include "quenfar/IThreadPool.h"

// MSVC declares its interlocked functions there; clang for the MSVC target knows them without
// a declaration (and its own <intrin.h> wants the C runtime's headers).
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

#include "quenfar/detail/NamesBegin.h"

namespace quenfar {
// Base of a client's job class T: keeps what the pool hands over and runs T's DoWork. Written
// for every language standard a client may use, hence no override, nullptr or = default.
// The pool hands a job its pool and callback on the thread that queues it, while an earlier
// run of the same job may still be running, and runs of one job may overlap; so every field
// is stored and read whole, with the compiler's own atomics (C++98 has no <atomic>).
template <typename T> class TThreadWorkerImpl : public IThreadWorker {
public:
    TThreadWorkerImpl() : pool_(0), callback_(0), threadId_(0) {}

    virtual void SetPoolCallBack(IThreadPoolCallBackInterface* pool) { StoreShared(&pool_, pool); }
    virtual void SetWorkerCallBack(IThreadWorkerCallBack* callback) {
        StoreShared(&callback_, callback);
    }
    virtual I32 Run(U32 threadId, U32 param) {
        StoreShared(&threadId_, threadId);
        return DoWork(param);
    }
    virtual void Release() { delete this; }

    // The job's body; 0 makes the thread that ran it leave the pool.
    virtual I32 DoWork(U32 param) = 0;
    virtual ~TThreadWorkerImpl() {}

protected:
    IThreadPoolCallBackInterface* PoolCallBack() const { return LoadShared(&pool_); }
    IThreadWorkerCallBack* WorkerCallBack() const { return LoadShared(&callback_); }
    // The thread of the run that started last: with runs of this job overlapping, not
    // necessarily the caller's.
    U32 RunningThreadId() const { return LoadShared(&threadId_); }

    // A notice to the callback this job was handed last; 0 when it could not be posted.
    I32 SendNotice(U32 value1, U32 value2) {
        IThreadPoolCallBackInterface* pool = PoolCallBack();
        return pool != 0 ? pool->Notify(this, WorkerCallBack(), value1, value2) : 0;
    }

private:
    // A store releases what it hands over (the object a pointer names); a load acquires it.
#if defined(_MSC_VER)
    // 32-bit Windows: a pointer is a long. A compare-exchange that changes nothing is a load.
    static void StoreShared(U32* field, U32 value) {
        _InterlockedExchange(reinterpret_cast<long volatile*>(field), static_cast<long>(value));
    }
    static U32 LoadShared(const U32* field) {
        return static_cast<U32>(_InterlockedCompareExchange(
            const_cast<long volatile*>(reinterpret_cast<const long volatile*>(field)), 0, 0));
    }
    template <typename P> static void StoreShared(P** field, P* value) {
        _InterlockedExchange(reinterpret_cast<long volatile*>(field),
                             reinterpret_cast<long>(value));
    }
    template <typename P> static P* LoadShared(P* const* field) {
        return reinterpret_cast<P*>(_InterlockedCompareExchange(
            const_cast<long volatile*>(reinterpret_cast<const long volatile*>(field)), 0, 0));
    }
#else
    template <typename W> static void StoreShared(W* field, W value) {
        __atomic_store_n(field, value, __ATOMIC_RELEASE);
    }
    template <typename W> static W LoadShared(const W* field) {
        return __atomic_load_n(field, __ATOMIC_ACQUIRE);
    }
#endif

    IThreadPoolCallBackInterface* pool_;
    IThreadWorkerCallBack* callback_;
    U32 threadId_;
};
} // namespace quenfar

#include "quenfar/detail/NamesEnd.h"
