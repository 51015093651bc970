#include "io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace vorn_tool {
namespace {

bool ReadStream(std::FILE* in, std::string* bytes) {
  char chunk[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, in);
    bytes->append(chunk, n);
    if (n < sizeof chunk) return std::ferror(in) == 0;
  }
}

}  // namespace

void UseBinaryStdio() {
#if defined(_WIN32)
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}

bool ReadAll(const std::string& path, std::string* bytes, std::string* error) {
  bytes->clear();
  if (path.empty() || path == "-") {
    if (!ReadStream(stdin, bytes)) {
      *error = std::string("cannot read standard input: ") + std::strerror(errno);
      return false;
    }
    return true;
  }
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool ok = ReadStream(in, bytes);
  const int read_errno = errno;
  std::fclose(in);
  if (!ok) {
    *error = "cannot read " + path + ": " + std::strerror(read_errno);
    return false;
  }
  return true;
}

bool WriteAll(const std::string& bytes, std::string* error) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
      std::fflush(stdout) != 0) {
    *error = std::string("cannot write standard output: ") + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace vorn_tool
