#include "registry/CGlobalInterfaceManager.h"

#include "frame/BoundaryGuard.h"
#include "quenfar/ClassIds.h"
#include "quenfar/ILazyGlobalInterfaceSupporter.h"
#include "win32/MutexLock.h"

CGlobalInterfaceManager::CGlobalInterfaceManager()
    : CGlobalInterfaceManager(::CreateMutexA(nullptr, FALSE, nullptr)) {}

CGlobalInterfaceManager::CGlobalInterfaceManager(HANDLE mutex) : mutex_(mutex) {}

CGlobalInterfaceManager* CGlobalInterfaceManager::CreateWithMutexForTesting(HANDLE mutex) {
    return new CGlobalInterfaceManager(mutex);
}

CGlobalInterfaceManager::~CGlobalInterfaceManager() {
    // Nothing stored is owned: entries are forgotten without a call.
    interfaces_.clear();
}

U32 CGlobalInterfaceManager::GetVersion() {
    return 1;
}
U32 CGlobalInterfaceManager::GetClassID() {
    return quenfar::kGlobalInterfaceManagerClass;
}

void CGlobalInterfaceManager::Release() {
    Guarded("CGlobalInterfaceManager::Release", [this] { delete this; });
}

void CGlobalInterfaceManager::SetContext(IHostContext* context) {
    context_ = context;
}

void* CGlobalInterfaceManager::FindGlobalInterface(U32 interfaceId) {
    return Guarded("CGlobalInterfaceManager::FindGlobalInterface", static_cast<void*>(nullptr),
                   [&] {
                       void* found = nullptr;
                       Lookup(interfaceId, found);
                       return found;
                   });
}

void* CGlobalInterfaceManager::QueryGlobalInterface(U32 interfaceId) {
    return Guarded("CGlobalInterfaceManager::QueryGlobalInterface", static_cast<void*>(nullptr),
                   [&]() -> void* {
                       void* found = nullptr;
                       // An unguarded table is not worth a supplied object it could not keep.
                       if (!Lookup(interfaceId, found))
                           return nullptr;
                       ILazyGlobalInterfaceSupporter* supporter =
                           supporter_.load(std::memory_order_acquire);
                       if (found != nullptr || supporter == nullptr)
                           return found;
                       void* supplied = supporter->GetLazyInterface(interfaceId);
                       if (supplied == nullptr || !Store(interfaceId, supplied))
                           return nullptr;
                       return supplied;
                   });
}

void CGlobalInterfaceManager::RegisterGlobalInterface(U32 interfaceId, void* object) {
    Guarded("CGlobalInterfaceManager::RegisterGlobalInterface",
            [&] { Store(interfaceId, object); });
}

void CGlobalInterfaceManager::UnregisterGlobalInterface(U32 interfaceId) {
    Guarded("CGlobalInterfaceManager::UnregisterGlobalInterface", [&] {
        MutexLock lock(mutex_.Get());
        if (lock.Held())
            interfaces_.erase(interfaceId);
    });
}

void CGlobalInterfaceManager::SetLazySupporter(ILazyGlobalInterfaceSupporter* supporter) {
    supporter_.store(supporter, std::memory_order_release);
}

bool CGlobalInterfaceManager::Lookup(U32 interfaceId, void*& found) {
    MutexLock lock(mutex_.Get());
    if (!lock.Held())
        return false;
    auto it = interfaces_.find(interfaceId);
    found = it != interfaces_.end() ? it->second : nullptr;
    return true;
}

bool CGlobalInterfaceManager::Store(U32 interfaceId, void* object) {
    MutexLock lock(mutex_.Get());
    if (!lock.Held())
        return false;
    // A node that cannot be made leaves the table as it was.
    interfaces_[interfaceId] = object;
    return true;
}
