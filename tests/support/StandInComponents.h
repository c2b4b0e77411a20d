#pragma once
#include "hostkit/CClientComponents.h"

// The stand-in log and factory modules, loaded once for the whole test process and kept until
// it ends, as the client keeps its own. The module's code caches the factory it finds, so a
// process that links that code must never unload them.
class StandInComponents {
public:
    // Loads them on first use, from the host's folder.
    static CClientComponents& ForProcess();
};
