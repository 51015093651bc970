// The library's three process-wide states, one per family.
#ifndef VORN_LIBRARY_INSTANCES_H_
#define VORN_LIBRARY_INSTANCES_H_

#include "base64/base64_codec.h"
#include "syntax/command_parser.h"
#include "syntax/syntax_builder.h"

namespace vorn {

extern CommandParser g_parser;
extern Base64Codec g_codec;
extern SyntaxBuilder g_builder;

}  // namespace vorn

#endif  // VORN_LIBRARY_INSTANCES_H_
