// A duration is stored as a 6-byte real, so its text needs only the digits that pick out that
// real, which are often fewer than the double's.
#include "authoring/duration_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/real6.h"

namespace authoring {

std::string ShortestDecimal(double value) {
  char text[64];
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string DurationText(double value) {
  Real6 want;
  if (!Real6FromDouble(value, &want)) return ShortestDecimal(value);
  auto same = [&](const char* begin, const char* end) {
    double back = 0;
    auto parsed = std::from_chars(begin, end, back);
    Real6 got;
    return parsed.ec == std::errc() && Real6FromDouble(back, &got) && std::memcmp(got.bytes, want.bytes, 6) == 0;
  };
  char text[400];
  // Plain digits for the durations people write; the exponent form for the odd tiny or huge.
  if (std::fabs(value) < 1e15 && (value == 0 || std::fabs(value) >= 1e-6))
    for (int decimals = 0; decimals <= 18; ++decimals) {
      auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
      if (r.ec == std::errc() && same(text, r.ptr)) return std::string(text, r.ptr);
    }
  for (int digits = 1; digits <= 17; ++digits) {
    auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits);
    if (r.ec == std::errc() && same(text, r.ptr)) return std::string(text, r.ptr);
  }
  return ShortestDecimal(value);
}

}  // namespace authoring
