// The pseudo-random bytes of the tests and the benchmarks, from one home.
// std::mt19937 gives the same sequence from the same seed on every standard
// library (the standard fixes it); the standard's distributions do not, so
// none is used here, and a seed names the same bytes everywhere.
#ifndef VORN_TESTS_SUPPORT_RANDOM_BYTES_H_
#define VORN_TESTS_SUPPORT_RANDOM_BYTES_H_

#include <cstddef>
#include <random>
#include <vector>

namespace vorn {
namespace test_support {

// n bytes from rng, each from `lowest` to 255, in any container of bytes.
template <class Bytes = std::vector<unsigned char>>
Bytes RandomBytes(std::mt19937& rng, std::size_t n, unsigned lowest = 0) {
  Bytes bytes(n, 0);
  for (auto& b : bytes) {
    b = static_cast<typename Bytes::value_type>(lowest + rng() % (256 - lowest));
  }
  return bytes;
}

}  // namespace test_support
}  // namespace vorn

#endif  // VORN_TESTS_SUPPORT_RANDOM_BYTES_H_
