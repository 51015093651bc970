// One operation of the library on the first n units of a fixed input, for
// counting the instructions that aarch64 runs (tools/aarch64_counts.sh):
// everything else the program does is the same for every n, so the
// difference between two runs is the cost of the units between them.
//
//   aarch64_counts encode N KERNEL      N lines of 57 bytes into text
//   aarch64_counts decode N KERNEL      N lines of 76 characters and CR LF
//   aarch64_counts decode-lf N KERNEL   N lines of 76 characters and LF
//   aarch64_counts decode-pem N KERNEL  N lines of 64 characters and LF
//   aarch64_counts decode-unbroken N KERNEL
//                                       N times 64 characters of one line
//   aarch64_counts parse N [long]       N expressions kNNN="vNNNNNNN" and a
//                                       space (16 bytes), or with 40-byte
//                                       values (48 bytes): taken and split
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base64/kernels.h"
#include "base64/transcode.h"
#include "syntax/command_parser.h"

namespace {

constexpr int kMost = 400;

int Base64(const std::string& mode, std::size_t n, const char* kernel) {
  std::vector<unsigned char> data(57 * kMost), text(78 * kMost), bytes(57 * kMost);
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<unsigned char>(i * 131 + (i >> 7));
  }
  const vorn::base64::Kernel* chosen = vorn::base64::FindKernel(kernel);
  if (chosen == nullptr) return 2;
  if (mode == "encode") {
    vorn::base64::ForceKernel(chosen);
    return vorn::base64::EncodeText(data.data(), 57 * n, text.data()) == 78 * n ? 0 : 1;
  }
  // The text of the data laid out as the mode says: a unit is one line
  // (and its line break), or 64 characters of one unbroken line.
  static const struct {
    const char* mode;
    std::size_t width;
    const char* breaks;
  } kLayouts[] = {{"decode", 76, "\r\n"},
                  {"decode-lf", 76, "\n"},
                  {"decode-pem", 64, "\n"},
                  {"decode-unbroken", 64, ""}};
  for (const auto& layout : kLayouts) {
    if (mode != layout.mode) continue;
    vorn::base64::ForceKernel(&vorn::base64::kScalarKernel);
    const std::size_t chars = vorn::base64::EncodeText(data.data(), data.size(), text.data());
    std::vector<unsigned char> laid;
    for (std::size_t i = 0, column = 0; i < chars; ++i) {
      if (text[i] == '\r' || text[i] == '\n') continue;
      if (column == layout.width) {
        for (const char* b = layout.breaks; *b != '\0'; ++b) laid.push_back(*b);
        column = 0;
      }
      laid.push_back(text[i]);
      ++column;
    }
    const std::size_t unit = layout.width + std::string(layout.breaks).size();
    vorn::base64::ForceKernel(chosen);
    return vorn::base64::DecodeText(laid.data(), unit * n, bytes.data()) == layout.width / 4 * 3 * n
               ? 0
               : 1;
  }
  return 2;
}

int Parse(int n, bool longer) {
  std::string list;
  char token[64];
  for (int i = 0; i < kMost; ++i) {
    std::snprintf(token, sizeof token, longer ? "k%03d=\"v%039d\" " : "k%03d=\"v%07d\" ", i, i);
    list += token;
  }
  const int32_t size = longer ? 48 : 16;
  vorn::CommandParser parser;
  parser.SetContent(list.c_str(), n * size);
  const char* expression;
  int32_t length;
  int taken = 0;
  while (parser.GetExpression(&expression, &length, VORN_TakeNext) == VORN_OK &&
         expression != nullptr) {
    const char* name;
    const char* value;
    int32_t name_length, value_length;
    if (vorn::CommandParser::GetToken(expression, length, &name, &name_length, &value,
                                      &value_length) != VORN_OK) {
      return 1;
    }
    ++taken;
  }
  return taken == n ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  const int n = std::atoi(argv[2]);
  if (n < 0 || n > kMost) return 2;
  if (mode == "parse") return Parse(n, argc > 3 && std::string(argv[3]) == "long");
  return Base64(mode, static_cast<std::size_t>(n), argc > 3 ? argv[3] : "scalar");
}
