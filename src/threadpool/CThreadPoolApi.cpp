#include "threadpool/CThreadPoolApi.h"

#include <process.h>

namespace {
const DWORD kFirstWorkerStopMs = 3000;
const DWORD kLaterWorkerStopMs = 1000;
const DWORD kManagerCycleMs = 1000;
} // namespace

CThreadPoolApi CThreadPoolApi::Real() {
    CThreadPoolApi api;
    api.postMessage = &::PostMessageA;
    api.createWindow = &::CreateWindowExA;
    api.createSemaphore = &::CreateSemaphoreA;
    api.startManager = &::_beginthreadex;
    api.startWorker = &::_beginthreadex;
    api.defaultProc = &::DefWindowProcA;
    api.setTimer = &::SetTimer;
    api.resumeThread = &::ResumeThread;
    api.workerLeavingForTesting = nullptr;
    api.firstWorkerStopMs = kFirstWorkerStopMs;
    api.laterWorkerStopMs = kLaterWorkerStopMs;
    api.managerCycleMs = kManagerCycleMs;
    return api;
}
