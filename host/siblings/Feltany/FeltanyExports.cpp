// Export of the sample sibling module in the Oskary subfolder: two classes.
#include "CFeltanyService.h"

#include <new>

extern "C" IObject* __cdecl CreateObject(U32 classId) {
    if (classId != kFeltanyFirstClass && classId != kFeltanySecondClass)
        return nullptr;
    return new (std::nothrow) CFeltanyService(classId);
}
