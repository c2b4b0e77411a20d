#include "threadpool/CThreadPoolApi.h"

#include <process.h>

CThreadPoolApi CThreadPoolApi::Real() {
    CThreadPoolApi api;
    api.postMessage = &::PostMessageA;
    api.createWindow = &::CreateWindowExA;
    api.createSemaphore = &::CreateSemaphoreA;
    api.startManager = &::_beginthreadex;
    api.startWorker = &::_beginthreadex;
    api.defaultProc = &::DefWindowProcA;
    api.workerLeavingForTesting = nullptr;
    return api;
}
