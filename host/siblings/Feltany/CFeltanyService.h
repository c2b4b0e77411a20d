#pragma once
#include "IFeltanyService.h"

class CFeltanyService : public IFeltanyService {
public:
    explicit CFeltanyService(U32 classId) : classId_(classId) {}
    U32 GetVersion() override { return 1; }
    U32 GetClassID() override { return classId_; }
    void Release() override { delete this; }
    void SetContext(IHostContext* context) override { context_ = context; }
    I32 Start() override;
    U32 GetStartCount() override;
    virtual ~CFeltanyService() = default;

private:
    U32 classId_;
    IHostContext* context_ = nullptr;
    U32 starts_ = 0;
};
