// Every SIMD kernel's code, with the lane types and steps it shares with the
// others, lives in a namespace of the kernel's own with internal linkage,
// vorn::base64::<kernel>::(anonymous). Each kernel's source compiles the
// shared code for its own instruction set, so no function of one kernel may
// be a definition that the linker could pick for another kernel, or for the
// code around them that runs on any processor: an inline function with
// external linkage would be one (whichever copy the linker keeps serves every
// caller). Separate namespaces also let a profiler or a debugger tell the
// kernels' functions apart.
//
// A kernel's source defines VORN_KERNEL, the name of its namespace, before
// it includes any of the headers in arch/; each of those opens
//   namespace vorn { namespace base64 { namespace VORN_KERNEL { namespace {
// tools/check_kernel_linkage.sh checks the objects.
#ifndef VORN_BASE64_ARCH_KERNEL_NAMESPACE_H_
#define VORN_BASE64_ARCH_KERNEL_NAMESPACE_H_

#ifndef VORN_KERNEL
#error "define VORN_KERNEL, the kernel's namespace, before including the kernel headers"
#endif

#endif  // VORN_BASE64_ARCH_KERNEL_NAMESPACE_H_
