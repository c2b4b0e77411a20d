// Closes what NamesBegin.h opened: the client's own macros come back.
#pragma pop_macro("I32")
#pragma pop_macro("U32")
