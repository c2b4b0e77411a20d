#include "frame/CShortCutManager.h"

#include "frame/BoundaryGuard.h"
#include "frame/IObjectImpl.h"
#include "quenfar/ClassIds.h"

U32 CShortCutManager::GetVersion() {
    return 1;
}
U32 CShortCutManager::GetClassID() {
    return quenfar::kShortCutManagerClass;
}
void CShortCutManager::Release() {
    Guarded("CShortCutManager::Release", [this] { EndReleased(this); });
}
void CShortCutManager::SetContext(IHostContext* context) {
    context_ = context;
}
void CShortCutManager::ShortCutOp1(U32, U32) {}
void CShortCutManager::ShortCutOp2(U32) {}
void CShortCutManager::ShortCutOp3(U32, U32) {}
void CShortCutManager::ShortCutOp4(U32, U32) {}
