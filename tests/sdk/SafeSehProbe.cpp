// A program built as MSVC builds one: MSVC object format, linked with /SAFESEH against
// Quenfar.lib. No headers and no runtime: the object prefix is declared here, slot by slot.
struct IObject {
    virtual unsigned GetVersion() = 0;
    virtual unsigned GetClassID() = 0;
    virtual void Release() = 0;
};

extern "C" IObject* __cdecl CreateObject(unsigned classId);

// The image's entry point; what it answers is the process's exit code.
extern "C" int __cdecl ProbeMain() {
    IObject* shortcuts = CreateObject(0x3);
    if (shortcuts == nullptr)
        return 2;
    const bool right = shortcuts->GetClassID() == 0x3;
    shortcuts->Release();
    return right ? 0 : 3;
}
