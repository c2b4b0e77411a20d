// Opens every public header: a client's macros named like our number types stand aside until
// the matching NamesEnd.h, so the headers mean quenfar::U32 and quenfar::I32 whatever the
// client defined. No include guard: each header opens and closes it once.
#pragma push_macro("U32")
#pragma push_macro("I32")
#undef U32
#undef I32
