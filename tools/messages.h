// pictavo's messages. Each is one line, and what a user's files or command line put into it (a
// file name, a manifest's text, an unknown word) is written with its control characters
// escaped, so that no escape sequence, line break or NUL of theirs reaches the terminal.
#pragma once
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

namespace tools {

// text with every control character (C0, DEL, C1) and every byte that is not UTF-8 written as
// \xHH, and the rest kept as it is.
std::string Printable(std::string_view text);

// Writes the parts as one line on stream: escaped as Printable does, then a newline.
template <typename... Parts>
void Say(std::ostream& stream, const Parts&... parts) {
  std::ostringstream line;
  (line << ... << parts);
  stream << Printable(line.str()) << '\n';
}

}  // namespace tools
