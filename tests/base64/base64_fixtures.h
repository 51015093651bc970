// The files under tests/base64/fixtures/, compiled into the tests by
// embed_fixtures.cmake.
#ifndef VORN_TESTS_BASE64_BASE64_FIXTURES_H_
#define VORN_TESTS_BASE64_BASE64_FIXTURES_H_

#include <cstddef>

namespace vorn {
namespace test_support {

struct EmbeddedFile {
  const char* name;  // file name without its directory
  const unsigned char* bytes;
  std::size_t size;
};

extern const EmbeddedFile kBase64Fixtures[];
extern const std::size_t kBase64FixtureCount;

}  // namespace test_support
}  // namespace vorn

#endif  // VORN_TESTS_BASE64_BASE64_FIXTURES_H_
