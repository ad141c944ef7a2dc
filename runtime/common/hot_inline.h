// Forced inlining for the per-instruction and per-access paths, where the
// step is past the size the inliner takes its helpers into. The sanitizer
// builds leave it to the compiler: forced into every access of the step's
// five width copies, the instrumented files took many minutes each to
// compile, and their speed is not what those builds are for.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define HOT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOT_SANITIZED 1
#endif
#endif

#ifdef HOT_SANITIZED
#define HOT_INLINE inline
#else
#define HOT_INLINE inline __attribute__((always_inline))
#endif
