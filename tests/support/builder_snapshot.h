// A builder as seen from outside: its block, sizes and bytes. A call that
// fails must leave the snapshot as it was.
#ifndef VORN_TESTS_SUPPORT_BUILDER_SNAPSHOT_H_
#define VORN_TESTS_SUPPORT_BUILDER_SNAPSHOT_H_

#include <cstdint>
#include <ostream>
#include <string>

#include "syntax/syntax_builder.h"

namespace vorn {
namespace test_support {

// Everything written so far, NULs included.
inline std::string Text(const SyntaxBuilder& b) {
  return b.buffer == nullptr ? std::string() : std::string(b.buffer, b.length);
}

struct Snapshot {
  explicit Snapshot(const SyntaxBuilder& b)
      : buffer(b.buffer), capacity(b.capacity), length(b.length), text(Text(b)) {}
  bool operator==(const Snapshot& o) const {
    return buffer == o.buffer && capacity == o.capacity && length == o.length && text == o.text;
  }
  const char* buffer;
  int32_t capacity;
  int32_t length;
  std::string text;
};

inline void PrintTo(const Snapshot& s, std::ostream* os) {
  *os << "{buffer " << static_cast<const void*>(s.buffer) << ", capacity " << s.capacity
      << ", length " << s.length << "}";
}

}  // namespace test_support
}  // namespace vorn

#endif  // VORN_TESTS_SUPPORT_BUILDER_SNAPSHOT_H_
