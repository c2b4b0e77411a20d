#pragma once
#include "IPlinketService.h"

class CPlinketService : public IPlinketService {
public:
    CPlinketService();
    U32 GetVersion() override { return 1; }
    U32 GetClassID() override { return kPlinketServiceClass; }
    void Release() override { delete this; }
    void SetContext(IHostContext* context) override { context_ = context; }
    I32 Start() override;
    U32 GetStartCount() override;
    U32 GetLiveCount() override;
    virtual ~CPlinketService();

private:
    IHostContext* context_ = nullptr;
    U32 starts_ = 0;
};
