// Plinket.dll's export: the same CreateObject signature as every object-making module.
#include "SamplePlinketService.h"

#include <new>

extern "C" quenfar::IObject* __cdecl CreateObject(quenfar::U32 classId) {
    if (classId != 0xA005)
        return nullptr;
    return new (std::nothrow) SamplePlinketService();
}
