#include "threadpool/CThreadPoolHooks.h"

#include <atomic>

namespace {
std::atomic<bool> g_postsFail{false};
std::atomic<bool> g_semaphoresFail{false};
std::atomic<bool> g_windowFails{false};
std::atomic<bool> g_managerStartFails{false};
std::atomic<bool> g_workerStartsFail{false};
std::atomic<WNDPROC> g_defaultProc{nullptr};
std::atomic<void (*)()> g_retiringStep{nullptr};
} // namespace

void CThreadPoolHooks::SetPostsFail(bool fail) { g_postsFail.store(fail); }
bool CThreadPoolHooks::PostsFail() { return g_postsFail.load(std::memory_order_relaxed); }
void CThreadPoolHooks::SetWindowFails(bool fail) { g_windowFails.store(fail); }
bool CThreadPoolHooks::FailWindow() { return g_windowFails.load(); }
void CThreadPoolHooks::SetSemaphoresFail(bool fail) { g_semaphoresFail.store(fail); }
bool CThreadPoolHooks::FailSemaphores() { return g_semaphoresFail.load(); }
void CThreadPoolHooks::SetManagerStartFails(bool fail) { g_managerStartFails.store(fail); }
bool CThreadPoolHooks::FailManagerStart() { return g_managerStartFails.load(); }
void CThreadPoolHooks::SetWorkerStartsFail(bool fail) { g_workerStartsFail.store(fail); }
bool CThreadPoolHooks::FailWorkerStart() { return g_workerStartsFail.load(); }
void CThreadPoolHooks::SetRetiringStep(void (*step)()) { g_retiringStep.store(step); }

void CThreadPoolHooks::RetiringStep() {
    if (void (*step)() = g_retiringStep.load(std::memory_order_relaxed))
        step();
}

void CThreadPoolHooks::SetDefaultProc(WNDPROC proc) { g_defaultProc.store(proc); }

WNDPROC CThreadPoolHooks::DefaultProc() {
    WNDPROC proc = g_defaultProc.load(std::memory_order_relaxed);
    return proc != nullptr ? proc : &::DefWindowProcA;
}

void CThreadPoolHooks::Reset() {
    SetPostsFail(false);
    SetWindowFails(false);
    SetSemaphoresFail(false);
    SetManagerStartFails(false);
    SetWorkerStartsFail(false);
    SetDefaultProc(nullptr);
    SetRetiringStep(nullptr);
}
