// The four sub-commands of the vorn tool, over the library's public
// interface only. Each fills *out with everything it will print, or *error
// with one line, so that nothing is written half.
#ifndef VORN_TOOLS_VORN_COMMANDS_H_
#define VORN_TOOLS_VORN_COMMANDS_H_

#include <string>
#include <vector>

namespace vorn_tool {

struct ParseOptions {
  bool json = false;
};

// One piece of a command to build, in the order given on the command line.
struct BuildItem {
  bool raw = false;   // raw content; otherwise a KEY=VALUE token
  std::string text;   // the argument as given
};

struct BuildOptions {
  bool unchecked = false;  // write delimiters inside names and values anyway
  bool newline = false;    // end the output with a line feed
};

bool Parse(const std::string& text, const ParseOptions& options, std::string* out,
           std::string* error);
bool Build(const std::string& name, const std::vector<BuildItem>& items,
           const BuildOptions& options, std::string* out, std::string* error);
bool Encode(const std::string& bytes, std::string* out, std::string* error);
bool Decode(const std::string& text, std::string* out, std::string* error);

}  // namespace vorn_tool

#endif  // VORN_TOOLS_VORN_COMMANDS_H_
