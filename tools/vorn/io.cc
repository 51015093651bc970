/*
 * Moves whole inputs into memory and whole results out through C stdio, and reports failure as
 * false plus one line of text. ReadAll picks standard input or opens the file and hands the stream
 * to one shared reader, which refuses a regular file by its size first and then counts bytes while
 * it reads in chunks. ReadAll closes only the file it opened; standard input stays open.
 * UseBinaryStdio has to run before the first read or write, or Windows would translate line ends.
 */
#include "io.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace vorn_tool {
namespace {

// The size of the open file behind `in` when it is a regular file, else -1.
std::int64_t RegularFileSize(std::FILE* in) {
#if defined(_WIN32)
  struct _stat64 st;
  if (_fstat64(_fileno(in), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return -1;
#else
  struct stat st;
  if (fstat(fileno(in), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
#endif
  return static_cast<std::int64_t>(st.st_size);
}

std::string TooLarge(const std::string& name, const std::string& size, std::uint64_t limit) {
  return name + " is too large: " + size + " bytes, the most is " + std::to_string(limit);
}

// Reads `in` to its end, or until it has given more than `limit` bytes.
bool ReadStream(std::FILE* in, const std::string& name, std::uint64_t limit, std::string* bytes,
                std::string* error) {
  const std::int64_t size = RegularFileSize(in);
  // A size of -1 means a pipe, a terminal or the like; the count in the loop then enforces the
  // limit alone, as it does for a file that grows meanwhile.
  if (size >= 0) {
    if (static_cast<std::uint64_t>(size) > limit) {
      *error = TooLarge(name, std::to_string(size), limit);
      return false;
    }
    try {
      bytes->reserve(static_cast<std::size_t>(size));
    } catch (const std::exception&) {
      *error = name + " is too large for this process's memory";
      return false;
    }
  }
  char chunk[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, in);
    // Checked before the append, so the buffer stays within the limit: with a limit of 100000, a
    // second full chunk would make 131072 and is refused.
    if (bytes->size() + n > limit) {
      *error = name + " is too large: more than the most, " + std::to_string(limit) + " bytes";
      return false;
    }
    try {
      bytes->append(chunk, n);
    } catch (const std::exception&) {  // length_error, bad_alloc
      *error = name + " is too large for this process's memory";
      return false;
    }
    // A short count means the end or an error, and ferror tells them apart afterwards.
    if (n < sizeof chunk) break;
  }
  if (std::ferror(in) != 0) {
    *error = "cannot read " + name + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

void UseBinaryStdio() {
#if defined(_WIN32)
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}

std::string InputName(const std::string& path) {
  return path.empty() || path == "-" ? "standard input" : path;
}

bool ReadAll(const std::string& path, std::uint64_t limit, std::string* bytes,
             std::string* error) {
  bytes->clear();
  if (path.empty() || path == "-") return ReadStream(stdin, InputName(path), limit, bytes, error);
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool ok = ReadStream(in, path, limit, bytes, error);
  std::fclose(in);
  if (!ok) bytes->clear();
  return ok;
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
