// Whole-file input and all-at-once output for the vorn tool. Every byte is
// passed through as it is: no newline translation on any platform.
#ifndef VORN_TOOLS_VORN_IO_H_
#define VORN_TOOLS_VORN_IO_H_

#include <cstdint>
#include <string>

namespace vorn_tool {

// Reads all of `path`, or of standard input when path is empty or "-", but
// never more than `limit` bytes: a regular file that is larger is refused by
// its size before anything is read, and any other input stops being read as
// soon as it has passed the limit. Returns false with a one-line reason in
// *error.
bool ReadAll(const std::string& path, std::uint64_t limit, std::string* bytes,
             std::string* error);

// How ReadAll names `path` in its messages.
std::string InputName(const std::string& path);

// Writes `bytes` to standard output in one go and flushes it. Returns false
// with a one-line reason in *error.
bool WriteAll(const std::string& bytes, std::string* error);

// Puts standard input and output into binary mode where that matters.
void UseBinaryStdio();

}  // namespace vorn_tool

#endif  // VORN_TOOLS_VORN_IO_H_
