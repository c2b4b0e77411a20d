#pragma once
#include "hostkit/CClientModules.h"

// The real module and its stand-in siblings, loaded as the client loads them.
struct BenchModule : CClientModules {
    CreateObjectProc create = CreateObjectEntry();
};
