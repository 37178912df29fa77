// Text from outside (a file name, a manifest's text, an environment variable, a command line)
// made safe to write to a terminal inside a message: no escape sequence, line break or NUL of
// it can act on the terminal or split the message.
#pragma once
#include <string>
#include <string_view>

// text with every control character (C0, DEL, C1) and every byte that is not UTF-8 written as
// \xHH, and the rest kept as it is.
std::string PrintableText(std::string_view text);
