#pragma once
// The classes whose released objects the checked build keeps with dead tables
// (DeadObjects.cpp): the seven that CreateObject makes. Any other class built on the object
// templates (a unit test's probe) is deleted as in the shipped build.
class CGlobalInterfaceManager;
class CGlobalEventManager;
class CShortCutManager;
class CLazyGlobalInterfaceSupporter;
class CProcWndHelper;
class CCommonAsynImpl;
class CThreadPool;

template <typename Impl> inline constexpr bool kKeepsDeadTables = false;
template <> inline constexpr bool kKeepsDeadTables<CGlobalInterfaceManager> = true;
template <> inline constexpr bool kKeepsDeadTables<CGlobalEventManager> = true;
template <> inline constexpr bool kKeepsDeadTables<CShortCutManager> = true;
template <> inline constexpr bool kKeepsDeadTables<CLazyGlobalInterfaceSupporter> = true;
template <> inline constexpr bool kKeepsDeadTables<CProcWndHelper> = true;
template <> inline constexpr bool kKeepsDeadTables<CCommonAsynImpl> = true;
template <> inline constexpr bool kKeepsDeadTables<CThreadPool> = true;

// Destroys the object, keeps its storage and points each of its tables at dead entries.
template <typename Impl> void KeepReleased(Impl* object) noexcept;
