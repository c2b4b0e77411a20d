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

typedef IObject*(__cdecl* CreateObjectProc)(U32 classId);
