#pragma once
// A service of one of the client's modules (class 0xA005 of Plinket.dll): the lazy supplier
// knows it by its interface ID 0x7000F, has the client's host context create it on the first
// query, and calls OnLazyCreated once before the directory hands it out.
#include <quenfar/ILazyGlobalInterfaceSupporter.h>

class SamplePlinketService : public quenfar::ILazyCreatedInterface {
public:
    quenfar::U32 GetVersion() override { return 1; }
    quenfar::U32 GetClassID() override { return 0xA005; }
    void Release() override { delete this; }
    void SetContext(quenfar::IHostContext*) override {}
    quenfar::I32 OnLazyCreated() override { return 1; }
    virtual ~SamplePlinketService() {}
};
