// The Base64 kernels: the scalar code, which is the reference, and the SIMD
// loops chosen once at run time. A kernel does the bulk of the work in whole
// blocks; everything else (the last groups, "=", the tail) stays with the
// scalar rules in transcode.cc.
#ifndef VORN_BASE64_KERNELS_H_
#define VORN_BASE64_KERNELS_H_

#include <cstddef>
#include <cstdint>

namespace vorn {
namespace base64 {

struct Kernel {
  const char* name;
  // What it needs of the processor (cpu::Feature bits), from the same
  // string as its target region (cpu::TargetNeeds); the chooser reads it.
  uint32_t needs;
  // Encodes the n / 57 whole lines among the n bytes at in, each into 76
  // characters and CR LF, then as many groups of the rest as its blocks
  // take, on the last line. Returns the bytes taken (a multiple of 3);
  // *produced gets the characters written, and nothing is written beyond
  // them. Reads nothing outside the n bytes; takes out at any alignment.
  std::size_t (*encode)(const unsigned char* in, std::size_t n, unsigned char* out,
                        std::size_t* produced) noexcept;
  // The fewest bytes that encode takes any of: EncodeText leaves fewer to
  // the scalar rules without calling it.
  std::size_t encode_from;
  // The decoding steps, all null in the scalar kernel, which decodes byte
  // by byte.
  //
  // Decodes text from its first byte for as long as it is laid out in
  // lines of one width that is a multiple of 4, each followed by the same
  // line break (LF or CR LF) or, the last, by the end of the text, or as
  // one unbroken line (see simd::DecodeLayout); then blocks of alphabet
  // characters, whole groups, as many as its blocks take (16 characters
  // each in the SSSE3, AVX2 and NEON kernels, up to 64 in the AVX-512 one).
  // Returns the bytes of text taken; *written gets the bytes
  // written, three for every four characters, and nothing is written
  // beyond them.
  std::size_t (*decode_lines)(const unsigned char* in, std::size_t n, unsigned char* out,
                              std::size_t* written) noexcept;
  // Translates whole blocks of text into 6-bit values, one byte each, and
  // drops every byte outside the alphabet. Stops at the first "=" and
  // before a tail shorter than its smallest block. Returns the bytes read;
  // *produced gets the values written (at most the bytes read); scratch may
  // be written after them, up to 32 bytes or within the first n bytes at
  // values.
  std::size_t (*compact)(const unsigned char* in, std::size_t n, unsigned char* values,
                         std::size_t* produced) noexcept;
  // Packs whole blocks of values, four into three bytes, writing nothing
  // beyond them. Returns the values consumed (a multiple of 4).
  std::size_t (*pack)(const unsigned char* values, std::size_t count, unsigned char* out) noexcept;
};

// Which kernels a build compiles: the x86 ones (SSSE3, AVX2, AVX-512) for
// x86, NEON for little-endian aarch64. Elsewhere their sources compile to
// nothing, and dispatch.cc defines their pointers below as null.
#if defined(__i386__) || defined(__x86_64__)
#define VORN_BASE64_X86_KERNELS 1
#else
#define VORN_BASE64_X86_KERNELS 0
#endif
#if defined(__aarch64__) && defined(__ARM_NEON) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define VORN_BASE64_NEON_KERNEL 1
#else
#define VORN_BASE64_NEON_KERNEL 0
#endif

// Kernels of each instruction set, null where the build has none.
extern const Kernel kScalarKernel;
extern const Kernel* const kSsse3Kernel;
extern const Kernel* const kAvx2Kernel;
extern const Kernel* const kAvx512Kernel;
extern const Kernel* const kNeonKernel;

// The kernel every Encode and Decode uses: the best of SupportedKernels, or
// the one forced. Chosen once, while the library loads; a call reads it.
// Not inline: the kernels' sources, which include this header, define no
// function with external linkage (tools/check_kernel_linkage.sh).
const Kernel& ActiveKernel() noexcept;

// For tests and fuzzers. Kernels this machine runs (whose needs
// cpu::Detected() holds), scalar first, best last.
const Kernel* const* SupportedKernels(int* count) noexcept;
// Makes every later call use `kernel`, one of SupportedKernels; null, or a
// kernel not among them, goes back to the automatic choice. Returns the
// kernel forced before, or null. Not for use while another thread runs the
// library.
const Kernel* ForceKernel(const Kernel* kernel) noexcept;
// The supported kernel of that name, or null.
const Kernel* FindKernel(const char* name) noexcept;

}  // namespace base64
}  // namespace vorn

#endif  // VORN_BASE64_KERNELS_H_
