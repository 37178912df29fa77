// Whole numbers on a command line are digits alone: the parsers of the C and C++ libraries
// take a sign, blanks, a base prefix or an exponent, and wrap a number too large for its type.
#pragma once
#include <string>
#include <string_view>

bool IsDigits(std::string_view text);
// The refusal of text that is not digits alone, as the option parsers print it after the option.
std::string NotDigitsText(const std::string& text);
