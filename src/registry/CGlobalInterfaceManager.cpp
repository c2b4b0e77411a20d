#include "registry/CGlobalInterfaceManager.h"

#include "frame/MutexLock.h"
#include "quenfar/ClassIds.h"
#include "quenfar/ILazyGlobalInterfaceSupporter.h"

CGlobalInterfaceManager::CGlobalInterfaceManager()
    : mutex_(::CreateMutexA(nullptr, FALSE, nullptr)) {}

CGlobalInterfaceManager::~CGlobalInterfaceManager() {
    // Nothing stored is owned: entries are forgotten without a call.
    interfaces_.clear();
}

U32 CGlobalInterfaceManager::GetVersion() { return 1; }
U32 CGlobalInterfaceManager::GetClassID() { return quenfar::kGlobalInterfaceManagerClass; }
void CGlobalInterfaceManager::Release() { delete this; }
void CGlobalInterfaceManager::SetContext(IHostContext* context) { context_ = context; }

void* CGlobalInterfaceManager::FindGlobalInterface(U32 interfaceId) {
    MutexLock lock(mutex_.Get());
    auto it = interfaces_.find(interfaceId);
    return it != interfaces_.end() ? it->second : nullptr;
}

void* CGlobalInterfaceManager::QueryGlobalInterface(U32 interfaceId) {
    void* found = FindGlobalInterface(interfaceId);
    ILazyGlobalInterfaceSupporter* supporter = supporter_;
    if (found != nullptr || supporter == nullptr)
        return found;
    void* supplied = supporter->GetLazyInterface(interfaceId);
    if (supplied != nullptr)
        Store(interfaceId, supplied);
    return supplied;
}

void CGlobalInterfaceManager::RegisterGlobalInterface(U32 interfaceId, void* object) {
    Store(interfaceId, object);
}

void CGlobalInterfaceManager::UnregisterGlobalInterface(U32 interfaceId) {
    MutexLock lock(mutex_.Get());
    interfaces_.erase(interfaceId);
}

void CGlobalInterfaceManager::SetLazySupporter(ILazyGlobalInterfaceSupporter* supporter) {
    supporter_ = supporter;
}

void CGlobalInterfaceManager::Store(U32 interfaceId, void* object) {
    MutexLock lock(mutex_.Get());
    interfaces_[interfaceId] = object;
}
