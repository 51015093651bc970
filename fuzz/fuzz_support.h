// What the fuzz targets share: a reader that turns the fuzzer's bytes into
// choices, and a failure that stops the run in every build.
#ifndef VORN_FUZZ_FUZZ_SUPPORT_H_
#define VORN_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vorn {
namespace fuzz {

// An oracle mismatch: report it and abort, so that libFuzzer saves the input
// and the replay driver fails its test.
[[noreturn]] inline void Fail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: oracle mismatch: %s\n", file, line, what);
  std::abort();
}

#define FUZZ_CHECK(cond) \
  do {                   \
    if (!(cond)) ::vorn::fuzz::Fail(__FILE__, __LINE__, #cond); \
  } while (0)

// Takes choices from the front of the input; once it runs out every choice
// is 0.
class Reader {
 public:
  Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return size_ == 0; }
  std::size_t remaining() const { return size_; }

  uint8_t Byte() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }
  int32_t Int32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
    int32_t out;
    std::memcpy(&out, &v, sizeof out);
    return out;
  }
  // Up to max bytes from the input; *count says how many were taken.
  const uint8_t* Take(std::size_t max, std::size_t* count) {
    *count = max < size_ ? max : size_;
    const uint8_t* p = data_;
    data_ += *count;
    size_ -= *count;
    return p;
  }
  // A length that is mostly small, sometimes anything an int32_t holds.
  int32_t Length() {
    const uint8_t kind = Byte();
    if (kind < 0xF0) return Byte();
    if (kind < 0xF8) return -static_cast<int32_t>(Byte()) - 1;
    return Int32();
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
};

}  // namespace fuzz
}  // namespace vorn

#endif  // VORN_FUZZ_FUZZ_SUPPORT_H_
