#include "threadpool/PoolLoad.h"

bool CountsAsBusy(I32 state) {
    return state == THREAD_STATE_WORKING || state == THREAD_STATE_EXITED;
}

PoolLoad AssessLoad(I32 busyThreads, I32 threadCount) {
    if (threadCount <= 0)
        return LOAD_BUSY;
    // busy / count against 0.8 and 0.2, in whole numbers: on x87 a quotient kept in extended
    // precision would make a share of exactly 0.2 compare below 0.2.
    const long long busyFifths = static_cast<long long>(busyThreads) * 5;
    if (busyFifths > static_cast<long long>(threadCount) * 4)
        return LOAD_BUSY;
    if (busyFifths < static_cast<long long>(threadCount))
        return LOAD_IDLE;
    return LOAD_STEADY;
}
