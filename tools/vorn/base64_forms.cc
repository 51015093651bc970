/*
 * Rewraps the library's Base64 text and checks text against it, both from one table that sample
 * encodings fill on first use. A Rewrapper or a LibraryTextCheck serves a single text: Add takes
 * its pieces in order, then Finish is called once, since the column, the last character and the
 * state carry over from piece to piece. The rewrapper writes into the caller's buffer and returns
 * the new end, while the check is a state machine that stops at the first byte it rejects. Both
 * rely on kLineChars being a multiple of four, so that no group straddles a line end.
 */
#include "base64_forms.h"

#include <algorithm>
#include <cstring>

#include "text_forms.h"

namespace vorn_tool {
namespace {

// Reads the form off two texts: 64 groups whose first character runs
// through the alphabet in order, then one byte for the padding.
Base64Form Learn() {
  Base64Form form;
  unsigned char groups[64 * 3] = {};
  // The shift puts v in the top six bits of the first byte of a group, so character 4 * v of the
  // text is the symbol of v: 63 becomes 252, whose top six bits are 63 again.
  for (int v = 0; v < 64; ++v) groups[3 * v] = static_cast<unsigned char>(v << 2);
  const char* text = VORN_Base64Encode(groups, sizeof groups);
  if (text == nullptr) return form;
  const std::string_view lines(text);
  const std::size_t cr = lines.find('\r');
  // The characters are copied out, and the first CR located, before the second call below, because
  // lines points into the library's result and that call ends its life.
  std::string chars;
  for (char c : lines) {
    if (c != '\r' && c != '\n') chars += c;
  }
  // One zero byte gives two symbols and two padding characters, so the fourth character is the
  // padding.
  text = VORN_Base64Encode(groups, 1);
  if (text == nullptr || std::strlen(text) != 4 || chars.size() != 4 * 64 || cr != kLineChars) {
    VORN_Base64FreeMem();
    return form;
  }
  form.pad = text[3];
  VORN_Base64FreeMem();
  // Zero is a valid 6-bit value, so bytes outside the alphabet need -1 to be told apart. In a form
  // that stays unknown the table is still all zeros, which is why known must be tested first.
  for (int& v : form.value) v = -1;
  for (int v = 0; v < 64; ++v) {
    form.symbol[v] = chars[4 * static_cast<std::size_t>(v)];
    form.value[static_cast<unsigned char>(form.symbol[v])] = v;
  }
  form.known = true;
  return form;
}

// An index at or past the end of the piece is allowed: Finish passes an empty piece to name the
// end of the text.
std::string Describe(std::string_view piece, std::size_t i) {
  return i < piece.size() ? ByteName(static_cast<unsigned char>(piece[i])) : "the end of the text";
}

}  // namespace

std::uint64_t LargestEncodable() { return VORN_BASE64_ENCODE_MAX; }

const Base64Form& LibraryForm() {
  // The static is initialized once, so later calls return the same table without touching the
  // library, and references to it stay valid.
  static const Base64Form form = Learn();
  return form;
}

Rewrapper::Rewrapper(std::size_t width, bool lf)
    // Only a width other than 0 without lf needs to know the padding.
    : width_(width), lf_(lf), pad_(width != 0 && !lf ? LibraryForm().pad : 0) {}

std::size_t Rewrapper::MostOut(std::size_t size) const {
  // Each character may start a line and end one; a line end takes two bytes.
  const std::size_t lines = width_ == 0 ? 1 : size / width_ + 2;
  return size + 2 * lines + 2;
}

// Places a run without line ends. Without lf, a line end is written only when more characters
// follow, so column_ may rest at width_ between calls and Finish settles the last line. With lf,
// it is written as soon as the line fills. With width 4, eight characters give two lines either
// way, but only lf has already ended the second.
char* Rewrapper::Characters(const char* run, std::size_t size, char* out) {
  if (size == 0) return out;
  any_ = true;
  last_ = run[size - 1];
  if (width_ == 0) {
    std::memcpy(out, run, size);
    return out + size;
  }
  while (size > 0) {
    if (column_ == width_) {
      // More follows a full line: it was not the last one.
      *out++ = '\r';
      *out++ = '\n';
      column_ = 0;
    }
    const std::size_t take = std::min(size, width_ - column_);
    std::memcpy(out, run, take);
    out += take;
    run += take;
    size -= take;
    column_ += take;
    if (lf_ && column_ == width_) {
      *out++ = '\n';
      column_ = 0;
    }
  }
  return out;
}

char* Rewrapper::Add(const char* text, std::size_t size, char* out) {
  const char* const end = text + size;
  if (lf_ && width_ == kLineChars && column_ == 0) {
    // The library's own lines, each with an LF for its CR LF.
    while (end - text >= static_cast<std::ptrdiff_t>(kLineChars + 2) && text[kLineChars] == '\r') {
      // This path leaves column_ at 0 and does not set last_, which Finish reads only without lf.
      // A line split between two pieces fails the size test and goes through the loop below.
      std::memcpy(out, text, kLineChars);
      out[kLineChars] = '\n';
      out += kLineChars + 1;
      text += kLineChars + 2;
      any_ = true;
    }
  }
  while (text != end) {
    if (*text == '\r' || *text == '\n') {
      ++text;
      continue;
    }
    // Searching for CR alone is enough for the library's text, where an LF comes only after a CR;
    // that LF, even at the start of the next piece, is skipped above.
    const void* cr = std::memchr(text, '\r', static_cast<std::size_t>(end - text));
    const char* run_end = cr == nullptr ? end : static_cast<const char*>(cr);
    out = Characters(text, static_cast<std::size_t>(run_end - text), out);
    text = run_end;
  }
  return out;
}

char* Rewrapper::Finish(char* out) {
  if (lf_) {
    // With a width, a full line already has its LF and column_ is back at 0, so only a partial
    // line needs one. Empty text gets no line end.
    if (width_ == 0 ? any_ : column_ > 0) *out++ = '\n';
  } else if (width_ != 0 && column_ == width_ && last_ != pad_) {
    *out++ = '\r';
    *out++ = '\n';
  }
  return out;
}

std::string Rewrapped(std::string_view library_text, std::size_t width, bool lf) {
  Rewrapper wrapper(width, lf);
  std::string out(wrapper.MostOut(library_text.size()), '\0');
  char* end = wrapper.Add(library_text.data(), library_text.size(), &out[0]);
  end = wrapper.Finish(end);
  out.resize(static_cast<std::size_t>(end - out.data()));
  return out;
}

LibraryTextCheck::LibraryTextCheck() : form_(LibraryForm()) {}

// Always returns false, so that callers can report and leave in one statement.
bool LibraryTextCheck::Fail(std::uint64_t at, const std::string& why, std::string* error) const {
  *error = At(at) + ": " + why;
  return false;
}

std::string LibraryTextCheck::LineEndName() const {
  return std::string(line_end_ == LineEnd::kCrLf ? "CR LF" : "LF") + " (see " +
         At(first_line_end_) + ")";
}

bool LibraryTextCheck::Add(std::string_view piece, std::string* error) {
  if (!form_.known) {
    *error = kFormUnknown;
    return false;
  }
  const std::size_t n = piece.size();
  std::size_t i = 0;
  // Offsets of the text, for messages.
  auto at = [&](std::size_t k) { return offset_ + k; };
  for (; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(piece[i]);
    switch (state_) {
      case State::kPadded:
        // Only the end of the text may follow, or the LF that ends its last line.
        if (c == '\n' && line_end_ != LineEnd::kCrLf) {
          state_ = State::kPaddedLine;
          break;
        }
        return Fail(at(i), Describe(piece, i) + " after the padding that ends the data", error);
      case State::kPaddedLine:
        return Fail(at(i), Describe(piece, i) + " after the line that ends the data", error);
      case State::kEndDue:
        return Fail(at(i), Describe(piece, i) + " after the LF at " + At(lf_at_) +
                               ", which only the last line may have before " +
                               std::to_string(kLineChars) + " characters",
                    error);
      case State::kLfDue:
        if (c != '\n') {
          return Fail(at(i), Describe(piece, i) + " where the LF of CR LF is due", error);
        }
        state_ = State::kData;
        column_ = 0;
        break;
      case State::kData:
        if (column_ == kLineChars) {
          // A full line of whole groups: its line end is due here.
          if (c == '\r' && line_end_ != LineEnd::kLf) {
            // The first line end fixes the style for the whole text; its offset is kept so that a
            // later mismatch can point back to it.
            if (line_end_ == LineEnd::kNotYet) first_line_end_ = at(i);
            line_end_ = LineEnd::kCrLf;
            state_ = State::kLfDue;
          } else if (c == '\n' && line_end_ != LineEnd::kCrLf) {
            if (line_end_ == LineEnd::kNotYet) first_line_end_ = at(i);
            line_end_ = LineEnd::kLf;
            column_ = 0;
          } else if (c == '\r' || c == '\n') {
            return Fail(at(i), Describe(piece, i) + " in a text whose lines end in " +
                                   LineEndName(),
                        error);
          } else {
            return Fail(at(i), Describe(piece, i) + " where a line end is due after " +
                                   std::to_string(kLineChars) + " characters",
                        error);
          }
          break;
        }
        if (pads_ == 0) {
          // The bulk: alphabet characters up to the end of the line.
          const std::size_t stop = std::min(n, i + (kLineChars - column_));
          std::size_t k = i;
          while (k < stop && form_.value[static_cast<unsigned char>(piece[k])] >= 0) ++k;
          if (k > i) {
            // The value is kept because padding may come next, even in the next piece, and its
            // check needs the bits of the character before it.
            last_value_ = form_.value[static_cast<unsigned char>(piece[k - 1])];
            last_byte_ = static_cast<unsigned char>(piece[k - 1]);
            chars_ += k - i;
            column_ += k - i;
            // The loop's own increment then moves to byte k, and continue skips the counting at
            // the end of the body, which is already done here.
            i = k - 1;
            continue;
          }
        }
        const int v = form_.value[c];
        // An alphabet character gets here only when pads_ is not 0, since the run above takes it
        // otherwise.
        if (v >= 0) {
          return Fail(at(i), Describe(piece, i) + " after padding inside a group", error);
        } else if (c == static_cast<unsigned char>(form_.pad)) {
          const std::size_t place = chars_ % 4;
          if (place < 2) {
            return Fail(at(i), Describe(piece, i) + " as character " + std::to_string(place + 1) +
                                   " of a group: padding fills only the last one or two",
                        error);
          }
          if (pads_ == 0) {
            // The bits that the padding cuts off are zero in the encoder's text.
            const int dropped = place == 2 ? 0x0F : 0x03;
            // With the padding in third place, a last value of 19 fails because 19 & 0x0F is 3,
            // and the message offers the symbol of 16. In fourth place only the low two bits
            // count.
            if ((last_value_ & dropped) != 0) {
              return Fail(at(i), Describe(piece, i) + " after " + ByteName(last_byte_) +
                                     ", whose low bits are not zero: padding there drops "
                                     "them (the encoder writes \"" +
                                     form_.symbol[last_value_ & ~dropped] + "\")",
                          error);
            }
          }
          ++pads_;
          // Padding in third place leaves the state at kData, so the next byte must be the second
          // padding character; any other is rejected above or below.
          if (place == 3) state_ = State::kPadded;
        } else if (c == '\n' && line_end_ != LineEnd::kCrLf && chars_ % 4 == 0 && column_ > 0) {
          // The LF that ends the last line of a text with LF line ends.
          lf_at_ = at(i);
          state_ = State::kEndDue;
          break;
        } else if (c == '\r' || c == '\n') {
          return Fail(at(i), Describe(piece, i) + " after " + std::to_string(column_) +
                                 " characters of a line: lines hold " +
                                 std::to_string(kLineChars),
                      error);
        } else {
          return Fail(at(i), Describe(piece, i) + " is not a Base64 character", error);
        }
        ++chars_;
        ++column_;
        break;
    }
    last_byte_ = c;
  }
  // Advanced only after the whole piece passes, so offsets inside the loop count from the piece's
  // start.
  offset_ += n;
  return true;
}

bool LibraryTextCheck::Finish(std::string* error) {
  if (!form_.known) {
    *error = kFormUnknown;
    return false;
  }
  const std::string_view none;
  switch (state_) {
    case State::kPadded:
      // Only a text already known to use LF must have one here; a single padded line without a
      // line end is the library's own form.
      if (line_end_ == LineEnd::kLf) {
        return Fail(offset_, "the text ends without the LF that ends every line in it, " +
                                 LineEndName(),
                    error);
      }
      return true;
    case State::kPaddedLine:
    case State::kEndDue: return true;
    case State::kLfDue:
      return Fail(offset_, Describe(none, 0) + " where the LF of CR LF is due", error);
    case State::kData: break;
  }
  // Reached only without padding: the library ends a full last line with CR LF unless padding
  // closes it. Empty text passes this and the tests below, as both counts are 0.
  if (column_ == kLineChars) {
    return Fail(offset_, "the text ends without the line end due after " +
                             std::to_string(kLineChars) + " characters",
                error);
  }
  if (chars_ % 4 != 0) {
    return Fail(offset_, "the text ends inside a group of four characters", error);
  }
  if (column_ > 0 && line_end_ == LineEnd::kLf) {
    return Fail(offset_, "the text ends without the LF that ends every line in it, " +
                             LineEndName(),
                error);
  }
  return true;
}

}  // namespace vorn_tool
