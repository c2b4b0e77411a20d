// The same export reached through the import library instead of GetProcAddress: the program
// links the import library and calls quenfar::CreateObject directly.
#include <quenfar/Quenfar.h>

using namespace quenfar;

int main() {
    IGlobalEventManager* events =
        static_cast<IGlobalEventManager*>(CreateObject(kGlobalEventManagerClass));
    if (events == nullptr)
        return 1;
    const bool right = events->GetClassID() == kGlobalEventManagerClass;
    events->Release();
    return right ? 0 : 1;
}
