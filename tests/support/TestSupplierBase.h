#pragma once
#include "quenfar/ILazyGlobalInterfaceSupporter.h"

// What the tests' lazy suppliers answer alike: version 1, the supplier's class ID, and nothing
// to do at release, context or registration. Each supplier has its own GetLazyInterface.
class TestSupplierBase : public ILazyGlobalInterfaceSupporter {
public:
    U32 GetVersion() override { return 1; }
    U32 GetClassID() override { return 4; }
    void Release() override {}
    void SetContext(IHostContext*) override {}
    I32 RegisterLazySupporter() override { return 1; }
    void UnregisterLazySupporter() override {}
};
