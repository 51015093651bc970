#include "library/instances.h"

namespace vorn {

// Defined together so that they come into being in this order when the
// library is loaded, and go away in the reverse order when it is unloaded:
// the builder releases its text first, then the codec its result, and last
// the parser the expression starts it may have kept for stepping back.
CommandParser g_parser;
Base64Codec g_codec;
SyntaxBuilder g_builder;

}  // namespace vorn
