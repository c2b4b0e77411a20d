#pragma once
#include "quenfar/Types.h"

#include "quenfar/detail/NamesBegin.h"

// Class IDs answered by CreateObject.
namespace quenfar {
const U32 kGlobalInterfaceManagerClass = 0x1;
const U32 kGlobalEventManagerClass = 0x2;
const U32 kShortCutManagerClass = 0x3;
const U32 kLazyGlobalInterfaceSupporterClass = 0x4;
const U32 kProcWndHelperClass = 0x9034;
const U32 kCommonAsynClass = 0x6300001;
const U32 kThreadPoolClass = 0x6300002;
} // namespace quenfar

#include "quenfar/detail/NamesEnd.h"
