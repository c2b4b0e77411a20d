// Loading the module and asking it for objects: every object starts with the IObject and
// ILogicObject prefix, gets the host context, and is destroyed with Release.
#include "QuenfarModule.h"

#include <cstdio>

using namespace quenfar;

int main() {
    QuenfarModule module;
    if (!module.Loaded())
        return 1;

    IShortCutManager* shortcuts = module.Create<IShortCutManager>(kShortCutManagerClass);
    if (shortcuts == nullptr)
        return 1;
    shortcuts->SetContext(nullptr); // the client passes its host context here
    printf("class 0x%x, version %u\n", shortcuts->GetClassID(), shortcuts->GetVersion());
    shortcuts->ShortCutOp1(1, 2); // accepted; the shortcut manager does nothing
    const bool right = shortcuts->GetClassID() == kShortCutManagerClass;
    shortcuts->Release();

    // A class the module does not know answers null.
    return right && module.Create<IObject>(0x5) == nullptr ? 0 : 1;
}
