#pragma once

// clang's thread-safety analysis (-Wthread-safety): a lock type is a capability, a member names
// the lock that guards it, a helper names the lock its caller must hold. Other compilers see
// nothing, so the code stays what MSVC and GCC accept.
#if defined(__clang__)
#define QF_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define QF_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) QF_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY QF_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) QF_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) QF_THREAD_ANNOTATION(pt_guarded_by(x))
#define ACQUIRED_BEFORE(...) QF_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) QF_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define REQUIRES(...) QF_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) QF_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define ACQUIRE(...) QF_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) QF_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define RELEASE(...) QF_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) QF_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define RELEASE_GENERIC(...) QF_THREAD_ANNOTATION(release_generic_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) QF_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) QF_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) QF_THREAD_ANNOTATION(assert_capability(x))
#define RETURN_CAPABILITY(x) QF_THREAD_ANNOTATION(lock_returned(x))
// Where the analysis cannot follow; the reason stands beside each use.
#define NO_THREAD_SAFETY_ANALYSIS QF_THREAD_ANNOTATION(no_thread_safety_analysis)
