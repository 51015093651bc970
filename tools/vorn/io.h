// Input and output of the vorn tool: whole files for parse and build, and
// streams read and written in chunks for encode and decode. Every byte is
// passed through as it is: no newline translation on any platform.
#ifndef VORN_TOOLS_VORN_IO_H_
#define VORN_TOOLS_VORN_IO_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vorn_tool {

// Reads all of `path`, or of standard input when path is empty or "-", but
// never more than `limit` bytes: a regular file that is larger is refused by
// its size before anything is read, and any other input stops being read as
// soon as it has passed the limit. Returns false with a one-line reason in
// *error.
bool ReadAll(const std::string& path, std::uint64_t limit, std::string* bytes,
             std::string* error);

// How the tool names `path` in its messages.
std::string InputName(const std::string& path);

// Writes `bytes` to standard output in one go and flushes it. Returns false
// with a one-line reason in *error.
bool WriteAll(const std::string& bytes, std::string* error);

// Puts standard input and output into binary mode where that matters.
void UseBinaryStdio();

// A block for reads and writes: the kernel copies to and from an address
// that is not a multiple of 32 at a third of its speed (x86-64), so every
// block starts at a multiple of 4096, with `front` bytes before that start
// for the caller's use.
class IoBuffer {
 public:
  IoBuffer(std::size_t front, std::size_t size);
  char* data() { return data_; }

 private:
  static constexpr std::size_t kAlign = 4096;
  std::unique_ptr<char[]> block_;
  char* data_;
};

// A file or standard input read from start to end in pieces of the caller's
// size, whatever its length: a pipe, a terminal, a file that grows.
class InputStream {
 public:
  InputStream() = default;
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;
  ~InputStream();

  // Opens `path`, standard input when it is empty or "-".
  bool Open(const std::string& path, std::string* error);

  // Reads into data[0, size) until it is full or the input has ended; *got
  // is the bytes read, fewer than size only at the end.
  bool Fill(char* data, std::size_t size, std::size_t* got, std::string* error);

 private:
  int fd_ = -1;
  bool owned_ = false;
  bool ended_ = false;
  std::string name_;
};

// Standard output written as it comes, with each write carried through to
// its end.
class OutputStream {
 public:
  OutputStream();
  bool Write(const char* data, std::size_t size, std::string* error);
  // Closes standard output, where a file system may report the last error.
  bool Close(std::string* error);

 private:
  int fd_;
};

}  // namespace vorn_tool

#endif  // VORN_TOOLS_VORN_IO_H_
