// Shared by every program's option parsing, so that each refuses the same texts in the same words.
#include "platform/digits_text.h"

bool IsDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string NotDigitsText(const std::string& text) {
  return "\"" + text + "\" is not a whole number; give digits alone";
}
