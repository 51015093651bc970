#include "base64_forms.h"

#include <cstring>

#include "VORN_Utils.h"
#include "text_forms.h"

namespace vorn_tool {
namespace {

// What the tool knows of the library's Base64 text, read off one text that
// the library encodes: 64 groups whose first character runs through the
// alphabet in order, then one byte for the padding.
struct LibraryForm {
  bool known = false;
  char symbol[64] = {};
  int value[256] = {};          // the 6-bit value of each byte, or -1
  char pad = 0;
  std::size_t line_length = 0;  // characters before each CR LF
};

LibraryForm Learn() {
  LibraryForm form;
  unsigned char groups[64 * 3] = {};
  for (int v = 0; v < 64; ++v) groups[3 * v] = static_cast<unsigned char>(v << 2);
  const char* text = VORN_Base64Encode(groups, sizeof groups);
  if (text == nullptr) return form;
  const std::string_view lines(text);
  const std::size_t cr = lines.find('\r');
  std::string chars;
  for (char c : lines) {
    if (c != '\r' && c != '\n') chars += c;
  }
  text = VORN_Base64Encode(groups, 1);
  if (text == nullptr || std::strlen(text) != 4 || chars.size() != 4 * 64 ||
      cr == std::string_view::npos) {
    VORN_Base64FreeMem();
    return form;
  }
  form.pad = text[3];
  VORN_Base64FreeMem();
  for (int& v : form.value) v = -1;
  for (int v = 0; v < 64; ++v) {
    form.symbol[v] = chars[4 * static_cast<std::size_t>(v)];
    form.value[static_cast<unsigned char>(form.symbol[v])] = v;
  }
  form.line_length = cr;
  form.known = true;
  return form;
}

const LibraryForm& Form() {
  static const LibraryForm form = Learn();
  return form;
}

std::string Describe(std::string_view text, std::size_t i) {
  return i < text.size() ? ByteName(static_cast<unsigned char>(text[i])) : "the end of the text";
}

}  // namespace

std::uint64_t LargestEncodable() { return VORN_BASE64_ENCODE_MAX; }

std::string WithLfLineEnds(std::string_view library_text) {
  std::string out;
  out.reserve(library_text.size() + 1);
  for (char c : library_text) {
    if (c != '\r') out += c;
  }
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

std::string Rewrapped(std::string_view library_text, std::size_t width, bool lf) {
  std::string chars;
  chars.reserve(library_text.size());
  for (char c : library_text) {
    if (c != '\r' && c != '\n') chars += c;
  }
  if (width == 0) {
    if (lf && !chars.empty()) chars += '\n';
    return chars;
  }
  // Only now, with the characters copied: the first use of the form asks the
  // library, which ends the life of its previous result.
  const char pad = Form().pad;
  std::string out;
  out.reserve(chars.size() + 2 * (chars.size() / width + 1));
  for (std::size_t at = 0; at < chars.size(); at += width) {
    const std::string_view line = std::string_view(chars).substr(at, width);
    out += line;
    const bool full = line.size() == width;
    const bool last = at + width >= chars.size();
    if (lf) {
      out += '\n';
    } else if (full && !(last && line.back() == pad)) {
      out += "\r\n";
    }
  }
  return out;
}

bool IsLibraryText(std::string_view text, std::string* error) {
  const LibraryForm& form = Form();
  if (!form.known) {
    *error = "the library could not encode a sample text (out of memory?)";
    return false;
  }
  const std::size_t n = text.size();
  const std::size_t line_length = form.line_length;
  // The line end, CR LF or LF, is the one the text uses first.
  enum class LineEnd { kNotYet, kCrLf, kLf } line_end = LineEnd::kNotYet;
  std::size_t first_line_end = 0;
  std::size_t i = 0;
  std::size_t chars = 0;  // characters of the data so far, padding included
  std::size_t column = 0;
  int last_value = 0;
  int pads = 0;       // "=" in the current group
  bool done = false;  // a padded group has ended the data

  auto fail = [&](std::size_t at, const std::string& why) {
    *error = At(at) + ": " + why;
    return false;
  };
  auto line_end_name = [&] {
    return std::string(line_end == LineEnd::kCrLf ? "CR LF" : "LF") + " (see " +
           At(first_line_end) + ")";
  };

  for (;;) {
    if (done) {
      // Only the end of the text may follow, or the LF that ends its last line.
      if (i == n) {
        if (line_end == LineEnd::kLf) {
          return fail(i, "the text ends without the LF that ends every line in it, " +
                             line_end_name());
        }
        return true;
      }
      if (text[i] == '\n' && line_end != LineEnd::kCrLf) {
        if (i + 1 == n) return true;
        return fail(i + 1, Describe(text, i + 1) + " after the line that ends the data");
      }
      return fail(i, Describe(text, i) + " after the padding that ends the data");
    }
    if (column == line_length) {
      // A full line of whole groups: its line end is due here.
      if (i == n) {
        return fail(i, "the text ends without the line end due after " +
                           std::to_string(line_length) + " characters");
      }
      if (text[i] == '\r' && line_end != LineEnd::kLf) {
        if (i + 1 == n || text[i + 1] != '\n') {
          return fail(i + 1, Describe(text, i + 1) + " where the LF of CR LF is due");
        }
        if (line_end == LineEnd::kNotYet) first_line_end = i;
        line_end = LineEnd::kCrLf;
        i += 2;
      } else if (text[i] == '\n' && line_end != LineEnd::kCrLf) {
        if (line_end == LineEnd::kNotYet) first_line_end = i;
        line_end = LineEnd::kLf;
        i += 1;
      } else if (text[i] == '\r' || text[i] == '\n') {
        return fail(i, Describe(text, i) + " in a text whose lines end in " + line_end_name());
      } else {
        return fail(i, Describe(text, i) + " where a line end is due after " +
                           std::to_string(line_length) + " characters");
      }
      column = 0;
      continue;
    }
    if (i == n) {
      if (chars % 4 != 0) return fail(i, "the text ends inside a group of four characters");
      if (column > 0 && line_end == LineEnd::kLf) {
        return fail(i, "the text ends without the LF that ends every line in it, " +
                           line_end_name());
      }
      return true;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const int v = form.value[c];
    if (v >= 0) {
      if (pads > 0) return fail(i, Describe(text, i) + " after padding inside a group");
      last_value = v;
    } else if (c == static_cast<unsigned char>(form.pad)) {
      const std::size_t place = chars % 4;
      if (place < 2) {
        return fail(i, Describe(text, i) + " as character " + std::to_string(place + 1) +
                           " of a group: padding fills only the last one or two");
      }
      if (pads == 0) {
        // The bits that the padding cuts off are zero in the encoder's text.
        const int dropped = place == 2 ? 0x0F : 0x03;
        if ((last_value & dropped) != 0) {
          return fail(i, Describe(text, i) + " after " + Describe(text, i - 1) +
                             ", whose low bits are not zero: padding there drops them (the "
                             "encoder writes \"" + form.symbol[last_value & ~dropped] + "\")");
        }
      }
      ++pads;
      done = place == 3;
    } else if (c == '\n' && line_end != LineEnd::kCrLf && chars % 4 == 0 && column > 0) {
      // The LF that ends the last line of a text with LF line ends.
      if (i + 1 == n) return true;
      return fail(i + 1, Describe(text, i + 1) + " after the LF at " + At(i) +
                             ", which only the last line may have before " +
                             std::to_string(line_length) + " characters");
    } else if (c == '\r' || c == '\n') {
      return fail(i, Describe(text, i) + " after " + std::to_string(column) +
                         " characters of a line: lines hold " + std::to_string(line_length));
    } else {
      return fail(i, Describe(text, i) + " is not a Base64 character");
    }
    ++chars;
    ++column;
    ++i;
  }
}

}  // namespace vorn_tool
