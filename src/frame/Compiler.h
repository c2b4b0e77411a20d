#pragma once
// Lets GCC check printf-style formats; other compilers see nothing.
#if defined(__GNUC__)
#if defined(__MINGW_PRINTF_FORMAT)
#define QF_PRINTF(fmt, args) __attribute__((format(__MINGW_PRINTF_FORMAT, fmt, args)))
#else
#define QF_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#endif
#else
#define QF_PRINTF(fmt, args)
#endif
