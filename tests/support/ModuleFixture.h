#pragma once
// What a module test needs to meet the real Quenfar.dll as the client does.
#ifdef QF_UNIT_TEST
#error "a unit test links the module's code and must not load Quenfar.dll beside it"
#endif
#include "RecordingLogSink.h"
#include "hostcommon/StandIns.h"
#include "hostkit/CClientModules.h"
#include "quenfar/Quenfar.h"
#include "win32/MessagePump.h"

// The real Quenfar.dll with the stand-in components, loaded as the client loads them.
using QuenfarModule = CClientModules;
