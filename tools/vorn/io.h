// Whole-file input and all-at-once output for the vorn tool. Every byte is
// passed through as it is: no newline translation on any platform.
#ifndef VORN_TOOLS_VORN_IO_H_
#define VORN_TOOLS_VORN_IO_H_

#include <string>

namespace vorn_tool {

// Reads all of `path`, or of standard input when path is empty or "-".
// Returns false with a one-line reason in *error.
bool ReadAll(const std::string& path, std::string* bytes, std::string* error);

// Writes `bytes` to standard output in one go and flushes it. Returns false
// with a one-line reason in *error.
bool WriteAll(const std::string& bytes, std::string* error);

// Puts standard input and output into binary mode where that matters.
void UseBinaryStdio();

}  // namespace vorn_tool

#endif  // VORN_TOOLS_VORN_IO_H_
