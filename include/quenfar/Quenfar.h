#pragma once
// Everything a client needs to use Quenfar.dll.
#include "quenfar/ClassIds.h"
#include "quenfar/HostInterfaces.h"
#include "quenfar/ICommonAsynImpl.h"
#include "quenfar/IGlobalEventManager.h"
#include "quenfar/IGlobalInterfaceManager.h"
#include "quenfar/ILazyGlobalInterfaceSupporter.h"
#include "quenfar/IObject.h"
#include "quenfar/IProcWndHelper.h"
#include "quenfar/IShortCutManager.h"
#include "quenfar/IThreadPool.h"
#include "quenfar/TThreadWorkerImpl.h"

#include "quenfar/detail/NamesBegin.h"

namespace quenfar {
// The module's one export, for a client that finds it with GetProcAddress.
typedef IObject*(__cdecl* CreateObjectProc)(U32 classId);

// The same export for a client that links the import library. Defining QUENFAR_DLLIMPORT
// makes the call go straight through the import table instead of a jump stub.
#if defined(QUENFAR_DLLIMPORT)
extern "C" __declspec(dllimport) IObject* __cdecl CreateObject(U32 classId);
#else
extern "C" IObject* __cdecl CreateObject(U32 classId);
#endif
} // namespace quenfar

#include "quenfar/detail/NamesEnd.h"
