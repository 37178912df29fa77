// How the companion writes numbers of seconds: the shortest text that reads back as the same
// value, so that a listing, a manifest and a message all say what the show file holds.
#pragma once
#include <string>

namespace authoring {

// A text for a double that reads back as the same double, with as few digits as possible.
std::string ShortestDecimal(double value);
// The shortest decimal that reads back as the same 6-byte real, without an exponent where the
// digits allow: 3.33 is "3.33" and 100000 is "100000", though neither is exact as a Real6.
std::string DurationText(double value);

}  // namespace authoring
