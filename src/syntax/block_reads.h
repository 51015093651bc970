// Whether the parser's searches may load whole aligned blocks that reach
// before the text or past its NUL (scan.h). Such loads cannot fault, and
// their extra bytes are never taken for an answer; but valgrind's memcheck
// reports every one as the library's error, so on valgrind the answer is
// no, on every processor, and the parser searches byte by byte.
#ifndef VORN_SYNTAX_BLOCK_READS_H_
#define VORN_SYNTAX_BLOCK_READS_H_

namespace vorn {
namespace scan {

namespace internal {
// Set while the library loads; false until then, which is the safe answer.
extern bool g_block_reads;
}  // namespace internal

inline bool BlockReads() noexcept { return internal::g_block_reads; }

// The test seam: from now on BlockReads() gives `allowed`, which a test
// may set to true only where the process is not on valgrind. Returns the
// answer before. Not for use while another thread runs the parser.
bool AllowBlockReads(bool allowed) noexcept;

}  // namespace scan
}  // namespace vorn

#endif  // VORN_SYNTAX_BLOCK_READS_H_
