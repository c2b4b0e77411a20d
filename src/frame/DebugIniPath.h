#pragma once

// Path of the client's debug settings file beside its executable; empty while it cannot be built.
// Built once, then the same buffer is answered for the life of the process.
const char* GetDebugIniPath();
