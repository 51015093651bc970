// The four sub-commands of the vorn tool, over the library's public
// interface only. Each fills *out with everything it will print, or *error
// with one line, so that nothing is written half.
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

struct EncodeOptions {
  bool lf = false;         // LF line ends and a final one
  bool wrap_given = false;
  std::size_t wrap = 0;    // characters per line when given; 0: no line breaks
};

struct DecodeOptions {
  bool strict = false;  // accept only what the library's encoder writes
};

Outcome Parse(const std::string& text, const ParseOptions& options, std::string* out,
              std::string* error);
Outcome Build(const std::string& name, const std::vector<BuildItem>& items,
              const BuildOptions& options, std::string* out, std::string* error);
Outcome Encode(const std::string& bytes, const EncodeOptions& options, std::string* out,
               std::string* error);
Outcome Decode(const std::string& text, const DecodeOptions& options, std::string* out,
               std::string* error);

}  // namespace vorn_tool

#endif  // VORN_TOOLS_VORN_COMMANDS_H_
