// What a builder must hold after each call, written from the rules: the
// bytes of the text, the capacity that the growth rule gives, and the
// command name and tokens it was built from. The unit tests and the fuzz
// target hold the builder to it.
#ifndef VORN_TESTS_SUPPORT_BUILDER_MODEL_H_
#define VORN_TESTS_SUPPORT_BUILDER_MODEL_H_

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vorn {
namespace test_support {

struct BuilderModel {
  bool started = false;
  std::string bytes;  // everything written, NULs included
  int64_t capacity = 0;
  bool closed = false;  // the last call handed the text out
  std::string command;
  std::vector<std::pair<std::string, std::string>> tokens;

  // The growth for an append of n bytes: n + 16, at least 5120.
  static int64_t Step(int64_t n) { return std::max<int64_t>(n + 16, 5120); }

  void Command(const std::string& name) {
    *this = BuilderModel();
    started = true;
    bytes = name + "(";
    command = name;
    capacity = 5120;
    if (static_cast<int64_t>(name.size()) + 1 > 5120) {
      capacity += Step(static_cast<int64_t>(name.size()) + 1);
    }
  }
  void Token(const std::string& name, const std::string& value) {
    const int64_t n = static_cast<int64_t>(name.size() + value.size()) + 4;
    if (static_cast<int64_t>(bytes.size()) + n >= capacity) capacity += Step(n);
    bytes += name + "=\"" + value + "\" ";
    tokens.emplace_back(name, value);
    closed = false;
  }
  // Raw content keeps one spare byte in its room check.
  void Content(const std::string& data) {
    const int64_t n = static_cast<int64_t>(data.size());
    if (static_cast<int64_t>(bytes.size()) + n + 1 >= capacity) capacity += Step(n);
    bytes += data;
    closed = false;
  }
  void Close() {
    if (static_cast<int64_t>(bytes.size()) + 1 >= capacity) capacity += 16;
    bytes += std::string(")\0", 2);
    closed = true;
  }
  // SyntaxFreeMem, or an AddCommand that fails.
  void Release() { *this = BuilderModel(); }
};

}  // namespace test_support
}  // namespace vorn

#endif  // VORN_TESTS_SUPPORT_BUILDER_MODEL_H_
