// The sub-commands of the vorn tool that work on whole texts, over the
// library's public interface only (encode and decode stream:
// codec_streams.h). Each fills *out with everything it will print, or
// *error with one line, so that nothing is written half.
#ifndef VORN_TOOLS_VORN_COMMANDS_H_
#define VORN_TOOLS_VORN_COMMANDS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace vorn_tool {

// How a sub-command ended; main turns it into the exit status.
enum class Outcome {
  kDone,      // *out holds the result
  kBadInput,  // the input could not be read, parsed, built or coded
  kUsage,     // the command line is wrong
};

// The most bytes that a text for the parser, or a raw value, may have.
std::uint64_t LargestText();

struct ParseOptions {
  bool json = false;
};

// One piece of a command to build, in the order given on the command line.
struct BuildItem {
  enum Kind { kToken, kRaw, kEncodedToken } kind = kToken;
  std::string text;  // the argument as given
};

struct BuildOptions {
  bool unchecked = false;  // write delimiters inside names and values anyway
  bool newline = false;    // end the output with a line feed
};

Outcome Parse(const std::string& text, const ParseOptions& options, std::string* out,
              std::string* error);
Outcome Build(const std::string& name, const std::vector<BuildItem>& items,
              const BuildOptions& options, std::string* out, std::string* error);

}  // namespace vorn_tool

#endif  // VORN_TOOLS_VORN_COMMANDS_H_
