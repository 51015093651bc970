// Base64 text from bytes and bytes from text, into memory the caller
// provides: the rules of the format, with no block handling.
#ifndef VORN_BASE64_TRANSCODE_H_
#define VORN_BASE64_TRANSCODE_H_

#include <cstddef>

namespace vorn {
namespace base64 {

// Writes the text of n bytes: 76-character lines, each ending in CR LF, and
// a last shorter line without one. Returns the characters written (no NUL)
// and writes nothing past them.
std::size_t EncodeText(const unsigned char* in, std::size_t n, unsigned char* out) noexcept;

// Decodes n bytes of text leniently: bytes outside the alphabet are passed
// over, and an "=" that is the first byte or follows a decoded byte ends the
// data. Returns the bytes written, at most n, and writes nothing past them.
std::size_t DecodeText(const unsigned char* in, std::size_t n, unsigned char* out) noexcept;

}  // namespace base64
}  // namespace vorn

#endif  // VORN_BASE64_TRANSCODE_H_
