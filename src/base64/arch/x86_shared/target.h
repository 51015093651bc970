// Compiles the functions between VORN_TARGET_BEGIN("isa") and
// VORN_TARGET_END() for that instruction set, without -m flags for the whole
// file: the code only runs once the processor has said it supports it.
//
// A kernel names its instruction sets once, and takes both its target region
// and what its record says it needs from that one string:
//   #define VORN_KERNEL_TARGET "avx2"
//   VORN_TARGET_BEGIN(VORN_KERNEL_TARGET)
//   ...
//   constexpr Kernel kKernel = {"avx2", cpu::TargetNeeds(VORN_KERNEL_TARGET), ...};
#ifndef VORN_BASE64_ARCH_X86_SHARED_TARGET_H_
#define VORN_BASE64_ARCH_X86_SHARED_TARGET_H_

#include "base64/arch/always_inline.h"

#define VORN_PRAGMA(...) _Pragma(#__VA_ARGS__)
#if defined(__clang__)
#define VORN_TARGET_BEGIN(isa) \
  VORN_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define VORN_TARGET_END() VORN_PRAGMA(clang attribute pop)
#else
#define VORN_TARGET_BEGIN(isa) VORN_PRAGMA(GCC push_options) VORN_PRAGMA(GCC target(isa))
#define VORN_TARGET_END() VORN_PRAGMA(GCC pop_options)
#endif

#endif  // VORN_BASE64_ARCH_X86_SHARED_TARGET_H_
