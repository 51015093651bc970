/*
 * Turns raw bytes into readable text for messages and JSON, keeping no state between calls. One
 * UTF-8 check decides for both string converters which bytes are copied through as a whole
 * sequence. When it rejects a byte, the converter rewrites that byte alone and tries again at the
 * next, so valid text after a bad byte survives.
 */
#include "text_forms.h"

namespace vorn_tool {
namespace {

constexpr char kHex[] = "0123456789abcdef";

std::string Hex(unsigned char c) { return {kHex[c >> 4], kHex[c & 0xF]}; }

}  // namespace

std::size_t Utf8SequenceLength(std::string_view bytes) {
  if (bytes.empty()) return 0;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = b(0);
  if (lead < 0x80) return 1;
  std::size_t n;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  // 0xC0 and 0xC1 are left out because they could only encode ASCII a second time: C1 81 would be
  // another "A".
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // Must precede b(1), which would otherwise read past the end; a sequence cut short, such as E2
  // 82, yields 0.
  if (bytes.size() < n) return 0;
  if (b(1) < low || b(1) > high) return 0;
  for (std::size_t i = 2; i < n; ++i) {
    if (b(i) < 0x80 || b(i) > 0xBF) return 0;
  }
  return n;
}

std::string Quoted(std::string_view bytes) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x80) {
      const std::size_t n = Utf8SequenceLength(bytes.substr(i));
      if (n > 0) {
        out.append(bytes.substr(i, n));
        i += n;
        continue;
      }
    }
    // Step on before the switch, since its cases continue the outer loop and would otherwise
    // repeat this byte forever.
    ++i;
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      default: break;
    }
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += "\\x" + Hex(c);
    }
  }
  out += '"';
  return out;
}

std::string Utf8OrLatin1(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t n = Utf8SequenceLength(bytes.substr(i));
    if (n > 0) {
      out.append(bytes.substr(i, n));
      i += n;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(bytes[i++]);
    // ASCII never gets here, so c is at least 0x80 and two bytes suffice: 0xE9 becomes C3 A9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string At(std::uint64_t offset) { return "byte " + std::to_string(offset); }

std::string ByteName(unsigned char c) {
  switch (c) {
    case '\0': return "NUL (0x00)";
    case '\n': return "LF (0x0a)";
    case '\r': return "CR (0x0d)";
    case ' ': return "a space (0x20)";
    case '"': return "'\"' (0x22)";
    default: break;
  }
  if (c > 0x20 && c < 0x7F) {
    return std::string("\"") + static_cast<char>(c) + "\" (0x" + Hex(c) + ")";
  }
  return "0x" + Hex(c);
}

}  // namespace vorn_tool
