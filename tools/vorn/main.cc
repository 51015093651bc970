// vorn: reads, builds and Base64-codes command texts through the VORN_Utils
// library, for people who inspect or produce them by hand.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "VORN_Utils.h"
#include "base64_forms.h"
#include "codec_streams.h"
#include "commands.h"
#include "io.h"

namespace {

// Exit statuses, the same for every sub-command.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // bad input, or a read or write failed
constexpr int kExitUsage = 2;   // a mistake on the command line

// This text repeats the meaning of the three constants above for every help; a change to one needs
// the other.
constexpr const char kExitStatus[] =
    "Exit status: 0 success; 1 bad input, or a read or write failed; 2 a mistake\n"
    "on the command line. Errors are one line on standard error; output that\n"
    "streams (encode, decode) ends where the error stopped it.";

// Describes what Parse does with Utf8OrLatin1 on the command, names, values and rest; keep the two
// in step.
constexpr const char kJsonPolicy[] =
    "JSON strings are UTF-8: well-formed UTF-8 in the text is kept as it is, and\n"
    "every other byte is read as Latin-1 (byte 0xE9 becomes U+00E9). Offsets count\n"
    "bytes from the start of the input.";

// Describes the lines that Parse writes with Quoted. In SET(a="1" b="22" ) the second name starts
// right after the first closing quotation mark, so it is shown as " b".
constexpr const char kPlainForm[] =
    "Names and values are shown in double quotation marks, with \\\" \\\\ \\t \\n \\r\n"
    "and \\xHH for other control bytes and bytes that are not UTF-8; the leading\n"
    "space that every name after the first carries stays visible.";

// Every help ends the same way: what to know, one example, the exit status.
std::string Footer(const std::string& details, const std::string& example) {
  return details + "\n\nExample:\n  " + example + "\n\n" + kExitStatus;
}

// "vorn" or "vorn SUB-COMMAND", as messages and helps name it.
std::string Who(const std::string& sub) { return sub.empty() ? "vorn" : "vorn " + sub; }

// Prints the line and hands back the status, so that a caller can report and leave in one return
// statement.
int Fail(const std::string& sub, const std::string& error) {
  std::fprintf(stderr, "%s: %s\n", Who(sub).c_str(), error.c_str());
  return kExitFailed;
}

int Usage(const std::string& sub, const std::string& error) {
  std::fprintf(stderr, "%s: %s (see %s --help)\n", Who(sub).c_str(), error.c_str(),
               Who(sub).c_str());
  return kExitUsage;
}

// Ends parse and build, whose whole output is already in `out`. It is written only after kDone, so
// a refused input leaves standard output empty.
int Finish(const std::string& sub, vorn_tool::Outcome outcome, const std::string& out,
           const std::string& error) {
  switch (outcome) {
    case vorn_tool::Outcome::kUsage: return Usage(sub, error);
    case vorn_tool::Outcome::kBadInput: return Fail(sub, error);
    case vorn_tool::Outcome::kDone: break;
  }
  std::string write_error;
  if (!vorn_tool::WriteAll(out, &write_error)) return Fail(sub, write_error);
  return kExitOk;
}

// Runs a sub-command that streams from `path` to standard output.
template <typename Options>
int Stream(const std::string& sub, const std::string& path,
           vorn_tool::Outcome (*run)(vorn_tool::InputStream*, vorn_tool::OutputStream*,
                                     const Options&, std::string*),
           const Options& options) {
  vorn_tool::InputStream in;
  vorn_tool::OutputStream out;
  std::string error;
  // Opened before `run` is called, so a file that cannot be opened ends the command before any
  // output is written.
  if (!in.Open(path, &error)) return Fail(sub, error);
  switch (run(&in, &out, options, &error)) {
    case vorn_tool::Outcome::kUsage: return Usage(sub, error);
    case vorn_tool::Outcome::kBadInput: return Fail(sub, error);
    case vorn_tool::Outcome::kDone: break;
  }
  // Reached only when `run` succeeded, so an earlier error is not hidden by a later one. Without
  // this check, a write error that the file system reports only on closing would still end in
  // status 0.
  if (!out.Close(&error)) return Fail(sub, error);
  return kExitOk;
}

// A CLI11 message as the rest of a line that starts "vorn SUB-COMMAND: ".
std::string Lowered(std::string message) {
  const auto upper = [&](std::size_t i) {
    return i < message.size() && message[i] >= 'A' && message[i] <= 'Z';
  };
  // A capital followed by another capital is taken for a name and kept: "The value" becomes "the
  // value", but "FILE: ..." stays. The size test in `upper` covers messages of no or one
  // character.
  if (upper(0) && !upper(1)) message[0] = static_cast<char>(message[0] - 'A' + 'a');
  return message;
}

// A whole number, 0 or more, up to `most`.
bool ReadCount(const std::string& text, std::size_t most, std::size_t* count) {
  // Digits only, because strtoull would also take leading spaces and a sign, and would turn "-1"
  // into a huge number.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  // strtoull sets errno when the number overflows but does not clear it on success, so an old
  // value would refuse a good number. Where SIZE_MAX is the largest unsigned long long and is
  // passed as `most`, errno is the only sign of overflow. *count changes only on success.
  errno = 0;
  const unsigned long long n = std::strtoull(text.c_str(), nullptr, 10);
  if (errno != 0 || n > most) return false;
  *count = static_cast<std::size_t>(n);
  return true;
}

// The largest --chunk: the library's lengths are 32-bit, and memory is for
// other things too.
constexpr std::size_t kLargestChunk = std::size_t{1} << 30;

// The bytes a step given to the hidden --chunk: "" when it is right, else
// what is wrong.
std::string ReadChunk(const CLI::Option& option, const std::string& text, std::size_t* chunk) {
  // An absent option leaves *chunk at 0, which means the tool's own choice. A given 0 is refused,
  // since it could not be told from that. The count is tested first because `text` is empty when
  // the option is absent.
  if (option.count() == 0 || (ReadCount(text, kLargestChunk, chunk) && *chunk > 0)) return "";
  return "--chunk takes a number of bytes, 1 to " + std::to_string(kLargestChunk) + ", not \"" +
         text + "\"";
}

// The names of an option as messages give them: "-w/--wrap", "--lf".
std::string OptionNames(const CLI::Option& option) {
  // CLI11 returns the names without dashes, so the separators carry them; short names come first.
  std::string names;
  for (const std::string& s : option.get_snames()) names += (names.empty() ? "-" : "/-") + s;
  for (const std::string& l : option.get_lnames()) names += (names.empty() ? "--" : "/--") + l;
  return names;
}

// CLI11's messages for an option given without its value, and for a flag
// given one ("--lf=3"), as a person would put them; any other message as
// CLI11 has it.
std::string Explained(const CLI::ParseError& e, const CLI::App& app, int argc, char** argv) {
  // The cases below are recognised by the wording of CLI11's messages. Text that fits neither
  // falls through to Lowered, so a change of wording there costs only a clearer message, not the
  // error itself.
  const std::string message = e.what();
  // CLI11 names the flag without its dashes here.
  static const std::string kOverride = " was given a disallowed flag override";
  const std::size_t override_at = message.find(kOverride);
  // The phrase has to end the message; what stands before it is the flag's name, so "lf was given
  // ..." leads to "--lf".
  if (override_at != std::string::npos && override_at + kOverride.size() == message.size()) {
    const std::string name = "--" + message.substr(0, override_at);
    if (const CLI::Option* flag = app.get_option_no_throw(name)) {
      // The message does not hold the value, so it is looked up in the arguments: "--lf=3" gives
      // '--lf takes no value, not "3"'. If no argument has this form, the value is left out.
      for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.compare(0, name.size() + 1, name + "=") == 0) {
          return OptionNames(*flag) + " takes no value, not \"" + arg.substr(name.size() + 1) +
                 "\"";
        }
      }
      return OptionNames(*flag) + " takes no value";
    }
  }
  const std::size_t colon = message.find(": ");
  // Fits messages such as "--wrap: 1 required N missing". The count is a single digit at colon +
  // 2, so " required " must start at colon + 3. The size test comes before the subtraction of 8,
  // which would wrap round for a shorter message.
  if (colon != std::string::npos && message.find(" required ", colon) == colon + 3 &&
      message.size() > 8 && message.compare(message.size() - 8, 8, " missing") == 0) {
    if (const CLI::Option* option = app.get_option_no_throw(message.substr(0, colon))) {
      // "N" is the type name given to --wrap and --chunk below, so they read "needs a number after
      // it"; another type name, such as TEXT, is shown as it is.
      const std::string type = option->get_type_name();
      return OptionNames(*option) + " needs " + (type == "N" ? "a number" : type) + " after it";
    }
  }
  return Lowered(message);
}

}  // namespace

// Declares the options, screens the first argument, lets CLI11 parse, then runs the one
// sub-command chosen. CLI11 keeps references to the local variables bound to options and fills
// them in during app.parse, so they must outlive that call and hold nothing useful before it.
int main(int argc, char** argv) {
  // Must come before the first byte is read or written, or Windows would translate line ends in
  // it.
  vorn_tool::UseBinaryStdio();

  CLI::App app{"Reads, builds and Base64-codes command texts with the VORN_Utils library.\n"
               "A command text is a name, \"(\", tokens name=\"value\" each followed by\n"
               "one space, and \")\", for example  SET(a=\"1\" b=\"22\" )",
               "vorn"};
  // The two literals are joined at compile time, so the macro has to be a string literal.
  app.set_version_flag("--version", "vorn " VORN_UTILS_VERSION_STRING);
  // A flag takes no value: "--lf=3" is refused, not read as true.
  app.option_defaults()->disable_flag_override();
  app.footer(Footer("Sub-commands: parse, build, encode, decode; vorn SUB-COMMAND --help tells\n"
                    "each one's options. FILE is standard input when absent or -.",
                    "vorn build SET a=1 b=22 | vorn parse"));

  // parse
  std::string parse_file;
  vorn_tool::ParseOptions parse_options;
  // Sub-commands are added after option_defaults() is changed above, because each copies its
  // parent's defaults when it is created. One added earlier would accept a value on its flags.
  CLI::App* parse = app.add_subcommand(
      "parse", "Read a command text and print its name and tokens, one per line");
  parse->add_option("FILE", parse_file, "The text to read (standard input if absent or -)");
  parse->add_flag("--json", parse_options.json, "Print JSON instead of lines");
  parse->footer(Footer(std::string(kPlainForm) + "\n\n" + kJsonPolicy +
                           "\n\nA text that does not parse gives one line with the byte offset "
                           "of the\nproblem, and exit status 1.",
                       "vorn parse --json msg.txt | jq -r '.tokens[] | .name + \"=\" + .value'"));

  // build
  std::string build_name;
  std::vector<std::string> build_tokens, build_raws, build_encoded;
  vorn_tool::BuildOptions build_options;
  CLI::App* build = app.add_subcommand(
      "build", "Print the command text that the library builds from the arguments");
  build->add_option("NAME", build_name, "The command name")->required();
  // This pointer and the two below are kept because the order of the arguments is later read back
  // as a list of option pointers.
  CLI::Option* tokens_option = build->add_option(
      "KEY=VALUE", build_tokens,
      "A token: its name, \"=\" and its value. A VALUE @FILE is the bytes of FILE\n"
      "(@- standard input); @@ starts a value that begins with @");
  // An option bound to a vector would otherwise go on taking the arguments after it: in "--encode
  // a=1 b=2", b=2 would be encoded too. With one value per use, b=2 stays a plain token.
  CLI::Option* encoded_option =
      build->add_option("--encode", build_encoded,
                        "KEY=VALUE or KEY=@FILE: a token whose value is the Base64\n"
                        "text of the bytes, without line breaks")
          ->type_name("KEY=VALUE")
          ->allow_extra_args(false);
  // One value per use here too, so that a token after the raw text is not swallowed as more raw
  // text.
  CLI::Option* raw_option =
      build->add_option("--raw", build_raws, "Raw content, added as it is at this place")
          ->type_name("TEXT")
          ->allow_extra_args(false);
  build->add_flag("--unchecked", build_options.unchecked,
                  "Write delimiters in names and values anyway");
  build->add_flag("-n,--newline", build_options.newline,
                  "End the output with a line feed (the text itself has none)");
  build->footer(Footer(
      "Tokens and raw content go into the text in the order given; the output is\n"
      "exactly the library's text. A value that would not read back as given (one\n"
      "that holds '\"', \"(\", \")\" or NUL, a name with \"(\" or \")\", a command name\n"
      "with \"(\") is refused with its offset; Base64 text always fits. Write\n"
      "--raw=TEXT when TEXT starts with \"-\".",
      "vorn build PUT name=photo.png --encode data=@photo.png > put.txt"));

  // encode
  std::string encode_file, encode_wrap;
  vorn_tool::EncodeOptions encode_options;
  CLI::App* encode = app.add_subcommand(
      "encode", "Base64-encode bytes: the library's text, 76-character lines ended by CR LF");
  encode->add_option("FILE", encode_file, "The bytes to encode (standard input if absent or -)");
  encode->add_flag("--lf", encode_options.lf,
                   "End every line with LF, the last one too, as base64 and Python do");
  // Bound to a string, not a number, so that ReadCount decides what is valid and the message can
  // quote the text as typed.
  CLI::Option* wrap_option =
      encode->add_option("-w,--wrap", encode_wrap, "N characters on a line (0: no line breaks)")
          ->type_name("N");
  // Bytes read a step, for tests of the chunks' edges; not in the help.
  std::string encode_chunk, decode_chunk;
  // The empty group keeps the option out of the help. The pointer lets ReadChunk tell an absent
  // option from a given one.
  CLI::Option* encode_chunk_option =
      encode->add_option("--chunk", encode_chunk)->type_name("N")->group("");
  encode->footer(Footer(
      "Without options the output is exactly the library's text: CR LF after every\n"
      "76 characters of whole groups (so it ends in CR LF when the input is a\n"
      "multiple of 57 bytes), none after a last short group. With --lf it is what\n"
      "base64 writes and what base64 -d and Python's base64 module read. -w keeps\n"
      "CR LF unless --lf is given too. The input is read and the text written in\n"
      "chunks: any size, the same memory.",
      "vorn encode --lf photo.png | base64 -d | cmp - photo.png"));

  // decode
  std::string decode_file;
  vorn_tool::DecodeOptions decode_options;
  CLI::App* decode = app.add_subcommand(
      "decode", "Decode Base64 text, passing over line breaks and other foreign bytes");
  decode->add_option("FILE", decode_file, "The text to decode (standard input if absent or -)");
  decode->add_flag("--strict", decode_options.strict,
                   "Accept only text that the library's encoder writes, with CR LF\n"
                   "or with LF line ends (vorn encode, vorn encode --lf)");
  CLI::Option* decode_chunk_option =
      decode->add_option("--chunk", decode_chunk)->type_name("N")->group("");
  decode->footer(Footer(
      "Without --strict, decoding is as lenient as the library: every byte outside\n"
      "the alphabet is passed over, and \"=\" after a character ends the data. With\n"
      "--strict, a text with a stray byte, a line break out of place or padding\n"
      "before the end gives one line naming that byte and its offset, and exit\n"
      "status 1. The text is read and decoded in chunks: any size, the same\n"
      "memory; an error after the first chunk leaves the bytes decoded before it.",
      "base64 photo.png | vorn decode --strict > copy.png"));

  // Without this, a mistyped sub-command reads as an unexpected argument.
  if (argc > 1 && argv[1][0] != '-') {
    const std::string first = argv[1];
    bool known = false;
    // The empty filter asks for every declared sub-command; the overload without arguments lists
    // only those already parsed, and nothing has been parsed yet.
    for (const CLI::App* sub : app.get_subcommands({})) known = known || sub->get_name() == first;
    if (!known) return Usage("", "unknown sub-command \"" + first + "\"");
  }
  try {
    // Help and version requests arrive as exceptions too. Their types derive from ParseError, so
    // their handlers must stand before its own, or --help would be reported as a mistake with
    // status 2.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // After a failed parse this holds the sub-commands reached before the mistake. The first one
    // names the message and is where Explained looks up options; with none, the top level is used.
    const std::vector<CLI::App*> chosen = app.get_subcommands();
    const CLI::App& where = chosen.empty() ? app : *chosen.front();
    return Usage(chosen.empty() ? "" : where.get_name(), Explained(e, where, argc, argv));
  }

  std::string input, out, error;
  if (*parse) {
    // The limit is the one that Parse checks again, so an input accepted here is not refused there
    // for its size.
    if (!vorn_tool::ReadAll(parse_file, vorn_tool::LargestText(), &input, &error)) {
      return Fail("parse", error);
    }
    // `out` and `error` are passed on by reference, so Finish sees what Parse stored in them, in
    // whatever order the arguments are evaluated. The build call below relies on this too.
    return Finish("parse", vorn_tool::Parse(input, parse_options, &out, &error), out, error);
  }
  if (*build) {
    // Tokens, encoded tokens and raw pieces come back from the parser in
    // separate lists; the order in which they were seen puts them together.
    std::vector<vorn_tool::BuildItem> items;
    std::size_t next_token = 0, next_encoded = 0, next_raw = 0;
    // For "build SET a=1 --raw X b=2" the list gives NAME, token, raw, token. NAME matches no
    // branch, and the others yield a=1, X, b=2, each taken from its own list by its own counter.
    // The size tests keep every index inside its list.
    for (const CLI::Option* o : build->parse_order()) {
      if (o == tokens_option && next_token < build_tokens.size()) {
        items.push_back({vorn_tool::BuildItem::kToken, build_tokens[next_token++]});
      } else if (o == encoded_option && next_encoded < build_encoded.size()) {
        items.push_back({vorn_tool::BuildItem::kEncodedToken, build_encoded[next_encoded++]});
      } else if (o == raw_option && next_raw < build_raws.size()) {
        items.push_back({vorn_tool::BuildItem::kRaw, build_raws[next_raw++]});
      }
    }
    return Finish("build", vorn_tool::Build(build_name, items, build_options, &out, &error), out,
                  error);
  }
  if (*encode) {
    // wrap_given is needed because 0 is a valid width: "-w 0" asks for no line breaks, while no -w
    // at all keeps the library's lines.
    if (wrap_option->count() > 0) {
      if (!ReadCount(encode_wrap, SIZE_MAX, &encode_options.wrap)) {
        return Usage("encode", "-w/--wrap takes a number of characters, 0 or more, not \"" +
                                   encode_wrap + "\"");
      }
      encode_options.wrap_given = true;
    }
    const std::string chunk_mistake =
        ReadChunk(*encode_chunk_option, encode_chunk, &encode_options.chunk);
    // Checked before Stream opens anything, so a mistake in the number ends with status 2 and no
    // output.
    if (!chunk_mistake.empty()) return Usage("encode", chunk_mistake);
    return Stream("encode", encode_file, vorn_tool::Encode, encode_options);
  }
  if (*decode) {
    const std::string chunk_mistake =
        ReadChunk(*decode_chunk_option, decode_chunk, &decode_options.chunk);
    if (!chunk_mistake.empty()) return Usage("decode", chunk_mistake);
    return Stream("decode", decode_file, vorn_tool::Decode, decode_options);
  }
  // Reached when the arguments parse but choose nothing, as with plain "vorn".
  return Usage("", "no sub-command given: parse, build, encode or decode");
}
