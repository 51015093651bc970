// A deliberately plain Base64 encoder and decoder, one byte at a time,
// written from the rules rather than for speed. The unit tests and the fuzz
// target hold the codec to it: whatever the codec's fast paths do, their
// output must match these.
#ifndef VORN_TESTS_SUPPORT_BASE64_MODEL_H_
#define VORN_TESTS_SUPPORT_BASE64_MODEL_H_

#include <cstddef>
#include <string>

namespace vorn {
namespace reference {

// The 6-bit value of c, or -1 for every byte outside the alphabet ("=" too).
inline int SixBits(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

inline char Digit(unsigned v) {
  static const char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  return kDigits[v & 63];
}

// RFC 4648 text without line breaks: groups of three bytes give four
// characters; a final one or two bytes give "xx==" or "xxx=".
inline std::string EncodePlain(const unsigned char* data, std::size_t count) {
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    unsigned v = (unsigned{data[i]} << 16) | (unsigned{data[i + 1]} << 8) | data[i + 2];
    out += Digit(v >> 18);
    out += Digit(v >> 12);
    out += Digit(v >> 6);
    out += Digit(v);
  }
  const std::size_t rest = count - i;
  if (rest == 1) {
    unsigned v = unsigned{data[i]} << 16;
    out += Digit(v >> 18);
    out += Digit(v >> 12);
    out += "==";
  } else if (rest == 2) {
    unsigned v = (unsigned{data[i]} << 16) | (unsigned{data[i + 1]} << 8);
    out += Digit(v >> 18);
    out += Digit(v >> 12);
    out += Digit(v >> 6);
    out += '=';
  }
  return out;
}

// The library's text: the plain text with CR LF after every 19th complete
// group (76 characters), also after the last one; the characters of a final
// one or two bytes never count towards a line.
inline std::string Encode(const unsigned char* data, std::size_t count) {
  const std::string plain = EncodePlain(data, count);
  const std::size_t complete = 4 * (count / 3);
  std::string out;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    out += plain[i];
    if ((i + 1) % 76 == 0 && i + 1 <= complete) out += "\r\n";
  }
  return out;
}

// Reads exactly n bytes. A byte outside the alphabet is passed over; an "="
// ends the data when it is the first byte or comes right after a decoded
// byte, and is passed over like any other stray byte otherwise. Every four
// values give three bytes; a leftover of r values gives r - 1 bytes.
inline std::string Decode(const unsigned char* text, std::size_t n) {
  std::string out;
  int values[4];
  int collected = 0;
  bool previous_decoded = true;  // so that a leading "=" ends the data
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = text[i];
    if (c == '=' && previous_decoded) break;
    const int v = SixBits(c);
    if (v < 0) {
      previous_decoded = false;
      continue;
    }
    previous_decoded = true;
    values[collected++] = v;
    if (collected == 4) {
      out += static_cast<char>((values[0] << 2) | (values[1] >> 4));
      out += static_cast<char>(((values[1] & 15) << 4) | (values[2] >> 2));
      out += static_cast<char>(((values[2] & 3) << 6) | values[3]);
      collected = 0;
    }
  }
  if (collected >= 2) out += static_cast<char>((values[0] << 2) | (values[1] >> 4));
  if (collected == 3) out += static_cast<char>(((values[1] & 15) << 4) | (values[2] >> 2));
  return out;
}

// The same for the bytes of a string.
inline std::string EncodePlain(const std::string& bytes) {
  return EncodePlain(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}
inline std::string Encode(const std::string& bytes) {
  return Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}
inline std::string Decode(const std::string& text) {
  return Decode(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

}  // namespace reference
}  // namespace vorn

#endif  // VORN_TESTS_SUPPORT_BASE64_MODEL_H_
