#include "threadpool/CCloseThreadWorker.h"

namespace {
CCloseThreadWorker g_closeWorker;
} // namespace

CCloseThreadWorker& CCloseThreadWorker::Shared() {
    return g_closeWorker;
}

I32 CCloseThreadWorker::Run(U32, U32 param) {
    return DoWork(param);
}

I32 CCloseThreadWorker::DoWork(U32) {
    return 0;
}
