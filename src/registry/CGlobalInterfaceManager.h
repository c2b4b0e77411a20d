#pragma once
#include "frame/UniqueHandle.h"
#include "quenfar/IGlobalInterfaceManager.h"

#include <map>

// The client's directory of shared interfaces. One mutex guards the table and only the table;
// the lazy supplier is always called with the mutex given back.
class CGlobalInterfaceManager : public IGlobalInterfaceManager {
public:
    CGlobalInterfaceManager();
    virtual ~CGlobalInterfaceManager();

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
    void Store(U32 interfaceId, void* object);

    IHostContext* context_ = nullptr;
    UniqueHandle mutex_;
    std::map<U32, void*> interfaces_;
    ILazyGlobalInterfaceSupporter* supporter_ = nullptr;
};
