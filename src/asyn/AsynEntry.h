#pragma once
#include "quenfar/ICommonAsynImpl.h"

// One pending deferred call. The handler is the client's and is never released here.
struct AsynEntry {
    IAsynEvent* handler;
    U32 param1;
    U32 param2;
};
