#pragma once
#include "quenfar/detail/NamesBegin.h"

// Fixed-size values of the client contract (32-bit Windows). Every public name lives in
// namespace quenfar, so a client's own U32 or I32 does not clash with ours.
namespace quenfar {
typedef unsigned int U32;
typedef int I32;

#if __cplusplus >= 201103L || (defined(_MSC_VER) && _MSC_VER >= 1600)
static_assert(sizeof(U32) == 4 && sizeof(I32) == 4, "contract values are 32 bits");
#else
// Older compilers: an array of negative size when a value is not 32 bits.
typedef char ContractValuesAre32Bits[sizeof(U32) == 4 && sizeof(I32) == 4 ? 1 : -1];
#endif
} // namespace quenfar

// The module's own sources use the names unqualified. A using-directive nominates the whole
// namespace, names declared after it by the other headers included.
#if defined(QUENFAR_GLOBAL_NAMES)
using namespace quenfar;
#endif

#include "quenfar/detail/NamesEnd.h"
