// vorn encode and vorn decode: Base64 through the library's exports, read
// and written in chunks, so that an input of any length takes the same
// memory. The output is byte for byte what the library gives for the whole
// input at once.
#ifndef VORN_TOOLS_VORN_CODEC_STREAMS_H_
#define VORN_TOOLS_VORN_CODEC_STREAMS_H_

#include <cstddef>
#include <string>

#include "commands.h"
#include "io.h"

namespace vorn_tool {

struct EncodeOptions {
  bool lf = false;         // LF line ends and a final one
  bool wrap_given = false;
  std::size_t wrap = 0;    // characters per line when given; 0: no line breaks
  std::size_t chunk = 0;   // input bytes a step (0: the tool's own choice)
};

struct DecodeOptions {
  bool strict = false;    // accept only what the library's encoder writes
  std::size_t chunk = 0;  // text bytes a step (0: the tool's own choice)
};

// Both write as they go: after a failure, what was written is a part of
// the output and *error says why it stopped.
Outcome Encode(InputStream* in, OutputStream* out, const EncodeOptions& options,
               std::string* error);
Outcome Decode(InputStream* in, OutputStream* out, const DecodeOptions& options,
               std::string* error);

}  // namespace vorn_tool

#endif  // VORN_TOOLS_VORN_CODEC_STREAMS_H_
