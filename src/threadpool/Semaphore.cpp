#include "threadpool/Semaphore.h"

#include "threadpool/CThreadPoolHooks.h"

bool Semaphore::Create(LONG initialCount, LONG maximumCount) {
    HANDLE handle = nullptr;
    if (!CThreadPoolHooks::FailSemaphores())
        handle = ::CreateSemaphoreA(nullptr, initialCount, maximumCount, nullptr);
    handle_.Reset(handle);
    return IsOpen();
}

bool Semaphore::Release(LONG count) {
    if (!IsOpen())
        return false;
    return ::ReleaseSemaphore(handle_.Get(), count, nullptr) != FALSE;
}
