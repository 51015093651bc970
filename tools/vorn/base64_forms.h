// The line forms of the library's Base64 text that the vorn tool writes and
// checks. Everything here starts from the library's own output: the tool
// never encodes by itself, and it learns the alphabet and the line length
// from the library, so that its check cannot disagree with the codec.
// Texts of any length go through in pieces: each form keeps what it needs
// of the pieces before.
#ifndef VORN_TOOLS_VORN_BASE64_FORMS_H_
#define VORN_TOOLS_VORN_BASE64_FORMS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "VORN_Utils.h"

namespace vorn_tool {

namespace detail {
// The first count whose text, by the header's size, holds a line end.
constexpr std::uint32_t FirstCountWithLineEnd() {
  std::uint32_t n = 1;
  while (VORN_BASE64_ENCODED_LENGTH(n) == (n + 2) / 3 * 4) ++n;
  return n;
}
}  // namespace detail

// The bytes that one full line of the library's text encodes, and the
// characters of that line before its CR LF.
constexpr std::size_t kLineInput = detail::FirstCountWithLineEnd();
constexpr std::size_t kLineChars = VORN_BASE64_ENCODED_LENGTH(kLineInput) - 2;

// The most bytes that the library encodes into one text: the header's
// VORN_BASE64_ENCODE_MAX, the largest count whose result block fits in an
// int32_t.
std::uint64_t LargestEncodable();

// What the tool knows of the library's Base64 text, read off texts that the
// library encodes the first time it is asked for. That first time ends the
// life of the library's previous Base64 result: ask before holding one.
struct Base64Form {
  bool known = false;     // false: the library could not encode the sample
  char symbol[64] = {};   // the character of each 6-bit value
  int value[256] = {};    // the 6-bit value of each byte, or -1
  char pad = 0;
};
const Base64Form& LibraryForm();
// The message when the form is not known.
constexpr char kFormUnknown[] = "the library could not encode a sample text (out of memory?)";

// The characters of the library's text in lines of `width` (0: one line),
// given the text in pieces. With `lf`, every line ends in LF, the last one
// too. Without it, CR LF ends every full line as in the library's text,
// except a full last line that ends in padding; a width of 0 gives no line
// end at all. Width kLineChars with `lf` is the library's text with LF line
// ends and an LF after its last line; without `lf`, the text itself.
class Rewrapper {
 public:
  Rewrapper(std::size_t width, bool lf);
  // The most bytes that Add and Finish write for `size` bytes of text.
  std::size_t MostOut(std::size_t size) const;
  // Writes the next piece of the library's text, rewrapped, at out; returns
  // the end of what it wrote.
  char* Add(const char* text, std::size_t size, char* out);
  // Writes what ends the last line, after the last piece.
  char* Finish(char* out);

 private:
  char* Characters(const char* run, std::size_t size, char* out);

  std::size_t width_;
  bool lf_;
  char pad_;
  std::size_t column_ = 0;  // characters on the current line
  bool any_ = false;        // characters have been written
  char last_ = 0;           // the last character written
};

// The text of a whole piece rewrapped, as Rewrapper writes it.
std::string Rewrapped(std::string_view library_text, std::size_t width, bool lf);

// Whether a text, given in pieces, is exactly what the library's encoder
// writes for some input, with its own CR LF line ends or with LF ones (the
// form of Rewrapper with kLineChars and `lf`). When it is not, the error
// names the first byte that no such text could hold there, and its offset
// from the start of the text.
class LibraryTextCheck {
 public:
  LibraryTextCheck();
  // Checks the next piece; false with *error at the first byte that fails.
  bool Add(std::string_view piece, std::string* error);
  // Checks that the text may end here.
  bool Finish(std::string* error);

 private:
  enum class LineEnd { kNotYet, kCrLf, kLf };
  enum class State {
    kData,        // in the data, or where a line end is due
    kLfDue,       // after the CR of a CR LF
    kEndDue,      // after the LF that ends a short last line
    kPadded,      // padding has ended the data
    kPaddedLine,  // ... and an LF has ended its line
  };
  bool Fail(std::uint64_t at, const std::string& why, std::string* error) const;
  std::string LineEndName() const;

  const Base64Form& form_;
  State state_ = State::kData;
  LineEnd line_end_ = LineEnd::kNotYet;
  // Offsets from the start of the text: 64 bits in 32-bit builds too.
  std::uint64_t first_line_end_ = 0;  // of the first line end
  std::uint64_t offset_ = 0;          // of the piece's first byte
  std::uint64_t lf_at_ = 0;           // of the LF in state kEndDue
  std::size_t chars_ = 0;             // characters of the data, padding included
                                      // (counted modulo the word's size)
  std::size_t column_ = 0;            // characters on the current line
  int last_value_ = 0;              // of the last alphabet character
  unsigned char last_byte_ = 0;
  int pads_ = 0;                    // "=" in the current group
};

}  // namespace vorn_tool

#endif  // VORN_TOOLS_VORN_BASE64_FORMS_H_
