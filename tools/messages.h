// pictavo's messages. Each is one line, and what a user's files or command line put into it (a
// file name, a manifest's text, an unknown word) is written with its control characters
// escaped, so that no escape sequence, line break or NUL of theirs reaches the terminal.
#pragma once
#include <ostream>
#include <sstream>
#include <string>

#include "platform/printable_text.h"

namespace tools {

// Writes the parts as one line on stream: escaped as PrintableText does, then a newline.
template <typename... Parts>
void Say(std::ostream& stream, const Parts&... parts) {
  std::ostringstream line;
  (line << ... << parts);
  stream << PrintableText(line.str()) << '\n';
}

}  // namespace tools
