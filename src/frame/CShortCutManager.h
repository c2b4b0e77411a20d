#pragma once
#include "quenfar/IShortCutManager.h"

// The client still asks for a shortcut manager; nothing in the hall needs one any more.
class CShortCutManager : public IShortCutManager {
public:
    U32 GetVersion() override;
    U32 GetClassID() override;
    void Release() override;
    void SetContext(IHostContext* context) override;
    void ShortCutOp1(U32 a, U32 b) override;
    void ShortCutOp2(U32 a) override;
    void ShortCutOp3(U32 a, U32 b) override;
    void ShortCutOp4(U32 a, U32 b) override;
    virtual ~CShortCutManager() = default;

private:
    IHostContext* context_ = nullptr;
};
