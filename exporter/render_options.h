// The render options that are numbers in text: seconds of show time, a time of day and a frame
// size. Each is read strictly, digits alone where a number stands, so that a sign, a blank, an
// exponent or a value too large for its type is refused instead of read as something else.
#pragma once
#include <cstdint>
#include <string>

namespace exporter {

// Seconds as DIGITS, DIGITS.DIGITS or .DIGITS, from 0 to 1000000, in nanoseconds.
bool ParseSeconds(const std::string& text, const char* option, int64_t* ns, std::string* error);
// HH:MM:SS or HH:MM:SS.cc (one or two digits in each of the first three) to the BIOS tick
// count: the first tick at or after that time of day, so that the clock the player reads shows it.
bool ParseStartTime(const std::string& text, int32_t* ticks, std::string* error);
// WIDTHxHEIGHT between 16x16 and 7680x4320.
bool ParseSize(const std::string& text, int* w, int* h, std::string* error);

}  // namespace exporter
