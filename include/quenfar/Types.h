#pragma once
// Fixed-size values of the client contract (32-bit Windows).
typedef unsigned int U32;
typedef int I32;

static_assert(sizeof(U32) == 4 && sizeof(I32) == 4, "contract values are 32 bits");
