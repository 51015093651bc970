// Whether the process runs on valgrind's synthetic CPU. The parser's block
// searches load whole aligned blocks, some bytes of which lie before the
// text or past its NUL; valgrind's memcheck takes each such load for the
// library's error, so under it the parser searches byte by byte
// (syntax/block_reads.h).
//
// Asked with valgrind's "running on valgrind" client request. The request is
// a fixed run of instructions that valgrind recognises as a whole: four
// rotations of one register that add up to a full turn, then an operation
// that leaves a register as it was (an exchange with itself, an or with
// itself). On a real processor it does nothing, and the register that
// carries the answer keeps the 0 put there before. Valgrind instead reads
// the request from the block whose address is in a fixed register (its
// first word is the request's code, 0x1001) and writes the answer, the
// number of valgrinds the process runs on, into the answer's register. No
// valgrind header is needed: the sequence is valgrind's published
// interface.
#ifndef VORN_COMMON_MEMCHECK_H_
#define VORN_COMMON_MEMCHECK_H_

#include <cstdint>

namespace vorn {

inline bool OnValgrind() noexcept {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__) || defined(__aarch64__))
  // The request's code and five arguments, all unused here.
  volatile std::uintptr_t request[6] = {0x1001, 0, 0, 0, 0, 0};
  std::uintptr_t answer = 0;
#if defined(__x86_64__)
  __asm__ volatile(
      "rolq $3, %%rdi\n\t"
      "rolq $13, %%rdi\n\t"
      "rolq $61, %%rdi\n\t"
      "rolq $51, %%rdi\n\t"
      "xchgq %%rbx, %%rbx"
      : "+d"(answer)
      : "a"(&request[0])
      : "cc", "memory");
#elif defined(__aarch64__)
  // The block's address goes in x4, the answer comes in x3.
  __asm__ volatile(
      "mov x3, %0\n\t"
      "mov x4, %1\n\t"
      "ror x12, x12, #3\n\t"
      "ror x12, x12, #13\n\t"
      "ror x12, x12, #51\n\t"
      "ror x12, x12, #61\n\t"
      "orr x10, x10, x10\n\t"
      "mov %0, x3"
      : "+r"(answer)
      : "r"(&request[0])
      : "cc", "memory", "x3", "x4");
#else
  __asm__ volatile(
      "roll $3, %%edi\n\t"
      "roll $13, %%edi\n\t"
      "roll $29, %%edi\n\t"
      "roll $19, %%edi\n\t"
      "xchgl %%ebx, %%ebx"
      : "+d"(answer)
      : "a"(&request[0])
      : "cc", "memory");
#endif
  return answer != 0;
#else
  // Elsewhere the parser has no block searches to leave out.
  return false;
#endif
}

}  // namespace vorn

#endif  // VORN_COMMON_MEMCHECK_H_
