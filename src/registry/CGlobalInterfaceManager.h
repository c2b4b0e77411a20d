#pragma once
#include "quenfar/IGlobalInterfaceManager.h"
#include "win32/UniqueHandle.h"

#include <atomic>
#include <map>

// The client's directory of shared interfaces. One mutex guards the table and only the table;
// the lazy supplier is always called with the mutex given back. Without a working mutex the
// table is never touched: lookups answer null and changes do nothing.
class CGlobalInterfaceManager : public IGlobalInterfaceManager {
public:
    CGlobalInterfaceManager();
    virtual ~CGlobalInterfaceManager();

    // Test seam: a directory guarded by the given mutex handle (null or dead included), which
    // it closes at its end. Not reachable through the module's export.
    static CGlobalInterfaceManager* CreateWithMutexForTesting(HANDLE mutex);

    U32 GetVersion() override;
    U32 GetClassID() override;
    void Release() override;
    void SetContext(IHostContext* context) override;

    void* QueryGlobalInterface(U32 interfaceId) override;
    void RegisterGlobalInterface(U32 interfaceId, void* object) override;
    void UnregisterGlobalInterface(U32 interfaceId) override;
    void SetLazySupporter(ILazyGlobalInterfaceSupporter* supporter) override;
    void* FindGlobalInterface(U32 interfaceId) override;

private:
    explicit CGlobalInterfaceManager(HANDLE mutex);

    // False when the mutex could not be taken; found is then left alone.
    bool Lookup(U32 interfaceId, void*& found);
    bool Store(U32 interfaceId, void* object);

    IHostContext* context_ = nullptr;
    UniqueHandle mutex_;
    std::map<U32, void*> interfaces_;
    // Hooked and unhooked by the supplier while other threads may be querying.
    std::atomic<ILazyGlobalInterfaceSupporter*> supporter_{nullptr};
};
