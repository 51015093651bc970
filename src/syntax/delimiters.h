// The bytes that give a command text its shape:  SET(a="1" b="22" )
#ifndef VORN_SYNTAX_DELIMITERS_H_
#define VORN_SYNTAX_DELIMITERS_H_

namespace vorn {
namespace delim {

constexpr char kOpen = '(';    // ends the command name, opens the content
constexpr char kClose = ')';   // closes the content
constexpr char kEquals = '=';  // ends an expression's name
constexpr char kQuote = '"';   // opens and closes a value
constexpr char kSpace = ' ';   // follows every token the builder writes
constexpr char kEnd = '\0';    // ends the text

}  // namespace delim
}  // namespace vorn

#endif  // VORN_SYNTAX_DELIMITERS_H_
