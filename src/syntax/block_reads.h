// Whether the parser's searches may read whole aligned blocks (scan.h): the
// block searches, sixteen bytes at a time, load bytes before the text and
// past its NUL. Such loads cannot fault, and their extra bytes are never
// taken for an answer; but valgrind's memcheck reports every one as the
// library's error. So on valgrind the answer is no, on every processor
// alike, and the parser searches byte by byte.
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
