// VORN_STEP, the mark of every helper of the SIMD kernels: inlined, also at
// -O0, so that no vector is passed to or returned from a call.
#ifndef VORN_BASE64_ARCH_ALWAYS_INLINE_H_
#define VORN_BASE64_ARCH_ALWAYS_INLINE_H_

#define VORN_STEP static inline __attribute__((always_inline))
// The same for a step written as a lambda, after its parameters:
// [&](const unsigned char* at, unsigned char* out) VORN_LAMBDA_STEP { ... }.
#define VORN_LAMBDA_STEP __attribute__((always_inline))
// The same for a member function of a kernel's steps (see steps.h).
#define VORN_MEMBER_STEP __attribute__((always_inline))

#endif  // VORN_BASE64_ARCH_ALWAYS_INLINE_H_
