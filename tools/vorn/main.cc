// vorn: reads, builds and Base64-codes command texts through the VORN_Utils
// library, for people who inspect or produce them by hand.
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "VORN_Utils.h"
#include "commands.h"
#include "io.h"

namespace {

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the input could not be read, parsed or coded
constexpr int kExitUsage = 2;   // the command line is wrong

constexpr const char kJsonPolicy[] =
    "JSON strings are UTF-8: well-formed UTF-8 in the text is kept as it is, and\n"
    "every other byte is read as Latin-1 (byte 0xE9 becomes U+00E9). Offsets count\n"
    "bytes from the start of the input.";

constexpr const char kPlainForm[] =
    "Names and values are shown in double quotation marks, with \\\" \\\\ \\t \\n \\r\n"
    "and \\xHH for other control bytes and bytes that are not UTF-8; the leading\n"
    "space that every name after the first carries stays visible.";

int Fail(const std::string& what, const std::string& error) {
  std::fprintf(stderr, "vorn %s: %s\n", what.c_str(), error.c_str());
  return kExitFailed;
}

int Emit(const std::string& what, bool ok, const std::string& out, const std::string& error) {
  if (!ok) return Fail(what, error);
  std::string write_error;
  if (!vorn_tool::WriteAll(out, &write_error)) return Fail(what, write_error);
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  vorn_tool::UseBinaryStdio();

  CLI::App app{"Reads, builds and Base64-codes command texts with the VORN_Utils library.\n"
               "A command text is a name, \"(\", tokens name=\"value\" each followed by\n"
               "one space, and \")\", for example  SET(a=\"1\" b=\"22\" )",
               "vorn"};
  app.set_version_flag("--version", "vorn " VORN_UTILS_VERSION_STRING);
  app.require_subcommand(1);
  app.footer("Exit status: 0 success, 1 the input could not be read, parsed or coded,\n"
             "2 the command line is wrong. Errors are one line on standard error;\n"
             "nothing is written to standard output unless the whole result is ready.");

  // parse
  std::string parse_file;
  vorn_tool::ParseOptions parse_options;
  CLI::App* parse = app.add_subcommand(
      "parse", "Read a command text and print its name and tokens, one per line");
  parse->add_option("FILE", parse_file, "The text to read (standard input if absent or -)");
  parse->add_flag("--json", parse_options.json, "Print JSON instead of lines");
  parse->footer(std::string(kPlainForm) + "\n\n" + kJsonPolicy +
                "\n\nA text that does not parse gives a message with the byte offset of the\n"
                "problem and exit status 1.");

  // build
  std::string build_name;
  std::vector<std::string> build_tokens, build_raws;
  vorn_tool::BuildOptions build_options;
  CLI::App* build = app.add_subcommand(
      "build", "Print the command text that the library builds from the arguments");
  build->add_option("NAME", build_name, "The command name")->required();
  CLI::Option* tokens_option =
      build->add_option("KEY=VALUE", build_tokens, "A token: its name, \"=\" and its value");
  CLI::Option* raw_option =
      build->add_option("--raw", build_raws, "Raw content, added as it is at this place")
          ->allow_extra_args(false);
  build->add_flag("--unchecked", build_options.unchecked,
                  "Write delimiters in names and values anyway");
  build->add_flag("-n,--newline", build_options.newline,
                  "End the output with a line feed (the text itself has none)");
  build->footer("Tokens and raw content go into the text in the order given. The output is\n"
                "exactly the library's text, for example  vorn build SET a=1 b=22  prints\n"
                "SET(a=\"1\" b=\"22\" )  with no line feed after it.");

  // encode, decode
  std::string encode_file, decode_file;
  CLI::App* encode = app.add_subcommand(
      "encode", "Base64-encode bytes: 76-character lines, each ended by CR LF");
  encode->add_option("FILE", encode_file, "The bytes to encode (standard input if absent or -)");
  encode->footer("The output is exactly the library's text: CR LF after every 76 characters\n"
                 "of whole groups, none after a last short group.");
  CLI::App* decode = app.add_subcommand(
      "decode", "Decode Base64 text, passing over line breaks and other foreign bytes");
  decode->add_option("FILE", decode_file, "The text to decode (standard input if absent or -)");

  // Without this, a mistyped sub-command reads as a missing one.
  if (argc > 1 && argv[1][0] != '-') {
    const std::string first = argv[1];
    bool known = false;
    for (const CLI::App* sub : app.get_subcommands({})) known = known || sub->get_name() == first;
    if (!known) {
      std::fprintf(stderr, "vorn: unknown sub-command \"%s\" (see vorn --help)\n", argv[1]);
      return kExitUsage;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "vorn: %s (see vorn --help)\n", e.what());
    return kExitUsage;
  }

  std::string input, out, error;
  if (*parse) {
    if (!vorn_tool::ReadAll(parse_file, &input, &error)) return Fail("parse", error);
    const bool ok = vorn_tool::Parse(input, parse_options, &out, &error);
    return Emit("parse", ok, out, error);
  }
  if (*build) {
    // Tokens and raw pieces come back from the parser in separate lists;
    // the order in which they were seen puts them together again.
    std::vector<vorn_tool::BuildItem> items;
    std::size_t next_token = 0, next_raw = 0;
    for (const CLI::Option* o : build->parse_order()) {
      if (o == tokens_option && next_token < build_tokens.size()) {
        items.push_back({false, build_tokens[next_token++]});
      } else if (o == raw_option && next_raw < build_raws.size()) {
        items.push_back({true, build_raws[next_raw++]});
      }
    }
    const bool ok = vorn_tool::Build(build_name, items, build_options, &out, &error);
    return Emit("build", ok, out, error);
  }
  if (*encode) {
    if (!vorn_tool::ReadAll(encode_file, &input, &error)) return Fail("encode", error);
    const bool ok = vorn_tool::Encode(input, &out, &error);
    return Emit("encode", ok, out, error);
  }
  if (!vorn_tool::ReadAll(decode_file, &input, &error)) return Fail("decode", error);
  const bool ok = vorn_tool::Decode(input, &out, &error);
  return Emit("decode", ok, out, error);
}
