// How the vorn tool shows byte strings to people and in JSON. Command texts
// are bytes in no particular character set, so both forms say what they do
// with bytes that are not UTF-8.
#ifndef VORN_TOOLS_VORN_TEXT_FORMS_H_
#define VORN_TOOLS_VORN_TEXT_FORMS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn_tool {

// `bytes` in double quotation marks, readable and unambiguous: printable
// ASCII as it is except \" and \\; \t \n \r; every other control byte, DEL,
// and every byte that is not part of a well-formed UTF-8 sequence as \xHH;
// well-formed UTF-8 sequences of two to four bytes as they are.
std::string Quoted(std::string_view bytes);

// `bytes` as UTF-8 for a JSON string: well-formed UTF-8 sequences stay as
// they are; every other byte is read as Latin-1, that is as the character
// U+0080 to U+00FF of the same number, and written as its UTF-8 form.
// The result is always valid UTF-8.
std::string Utf8OrLatin1(std::string_view bytes);

// The length of the well-formed UTF-8 sequence at the start of `bytes`
// (1 for ASCII), or 0 when the first byte does not start one.
std::size_t Utf8SequenceLength(std::string_view bytes);

// "byte N": how every message of the tool gives an offset.
std::string At(std::uint64_t offset);

// One byte, named for a message: "=" (0x3d), CR (0x0d), 0xe9.
std::string ByteName(unsigned char c);

}  // namespace vorn_tool

#endif  // VORN_TOOLS_VORN_TEXT_FORMS_H_
