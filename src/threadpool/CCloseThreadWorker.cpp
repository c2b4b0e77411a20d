#include "threadpool/CCloseThreadWorker.h"

I32 CCloseThreadWorker::DoWork(U32) {
    return 0;
}
