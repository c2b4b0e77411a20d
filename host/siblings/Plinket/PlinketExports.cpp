// Export of the sample sibling module: one class, 0xA005.
#include "CPlinketService.h"

#include <new>

extern "C" IObject* __cdecl CreateObject(U32 classId) {
    if (classId != kPlinketServiceClass)
        return nullptr;
    return new (std::nothrow) CPlinketService();
}
