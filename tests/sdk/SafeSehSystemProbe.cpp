// SafeSehProbe's program with a call into kernel32 as well, for the system import libraries an
// MSVC-style /SAFESEH link may take: MinGW-w64's, llvm-dlltool's, or MinGW-w64's with
// /SAFESEH:NO.
struct IObject {
    virtual unsigned GetVersion() = 0;
    virtual unsigned GetClassID() = 0;
    virtual void Release() = 0;
};

extern "C" IObject* __cdecl CreateObject(unsigned classId);
extern "C" __declspec(dllimport) unsigned long __stdcall GetCurrentThreadId();

extern "C" int __cdecl ProbeMain() {
    if (GetCurrentThreadId() == 0)
        return 4;
    IObject* shortcuts = CreateObject(0x3);
    if (shortcuts == nullptr)
        return 2;
    const bool right = shortcuts->GetClassID() == 0x3;
    shortcuts->Release();
    return right ? 0 : 3;
}
