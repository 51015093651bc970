// The line forms of the library's Base64 text that the vorn tool writes and
// checks. Everything here starts from the library's own output: the tool
// never encodes by itself, and it learns the alphabet and the line length
// from the library, so that its check cannot disagree with the codec.
#ifndef VORN_TOOLS_VORN_BASE64_FORMS_H_
#define VORN_TOOLS_VORN_BASE64_FORMS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn_tool {

// The most bytes that the library encodes into one text: the header's
// VORN_BASE64_ENCODE_MAX, the largest count whose result block fits in an
// int32_t.
std::uint64_t LargestEncodable();

// The library's text with its CR LF line ends replaced by LF, and an LF
// after the last line too (nothing for an empty text).
std::string WithLfLineEnds(std::string_view library_text);

// The characters of the library's text in lines of `width` (0: one line).
// With `lf`, every line ends in LF, the last one included. Without it, CR
// LF ends every full line as in the library's text, except a full last line
// that ends in padding; a width of 0 gives no line end at all.
std::string Rewrapped(std::string_view library_text, std::size_t width, bool lf);

// Whether `text` is exactly what the library's encoder writes for some
// input, with its own CR LF line ends or with WithLfLineEnds. When it is
// not, *error names the first byte that no such text could hold there, and
// its offset.
bool IsLibraryText(std::string_view text, std::string* error);

}  // namespace vorn_tool

#endif  // VORN_TOOLS_VORN_BASE64_FORMS_H_
