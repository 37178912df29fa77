// Every number is taken apart by hand rather than by sscanf or strtod, which take a sign, blanks
// and exponents, and wrap a number too large for its type.
#include "exporter/render_options.h"

#include <cstddef>

#include "platform/digits_text.h"
#include "platform/machine_time.h"

namespace exporter {

namespace {

constexpr int kLargestSide[2] = {7680, 4320};
constexpr int kSmallestSide = 16;
constexpr int64_t kLongestSeconds = 1'000'000;

// The number that text[at, at + n) spells, for 1 to 9 digits and nothing else.
bool Number(const std::string& text, size_t at, size_t n, int64_t* value) {
  if (n == 0 || n > 9 || at + n > text.size()) return false;
  int64_t v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *value = v;
  return true;
}

}  // namespace

bool ParseSeconds(const std::string& text, const char* option, int64_t* ns, std::string* error) {
  size_t point = text.find('.');
  std::string whole = text.substr(0, point), fraction = point == std::string::npos ? "" : text.substr(point + 1);
  int64_t seconds = 0;
  bool ok = (whole.empty() ? point != std::string::npos : Number(whole, 0, whole.size(), &seconds)) &&
            (point == std::string::npos || IsDigits(fraction)) && seconds <= kLongestSeconds;
  int64_t nanoseconds = 0;
  // Nanoseconds are the finest the render counts in; a further digit rounds them.
  for (size_t i = 0; ok && i < 10; ++i) {
    int digit = i < fraction.size() ? fraction[i] - '0' : 0;
    if (i < 9)
      nanoseconds = nanoseconds * 10 + digit;
    else if (digit >= 5)
      ++nanoseconds;
  }
  int64_t total = seconds * 1'000'000'000 + nanoseconds;
  if (!ok || total > kLongestSeconds * 1'000'000'000) {
    *error = std::string(option) + ": \"" + text + "\" is not a number of seconds (0 to 1000000)";
    return false;
  }
  *ns = total;
  return true;
}

bool ParseStartTime(const std::string& text, int32_t* ticks, std::string* error) {
  int64_t part[4] = {0, 0, 0, 0};
  size_t at = 0;
  bool ok = true;
  for (int i = 0; ok && i < 3; ++i) {
    size_t end = i < 2 ? text.find(':', at) : text.find('.', at);
    if (end == std::string::npos) end = i < 2 ? text.size() + 1 : text.size();
    ok = end <= text.size() && end - at <= 2 && Number(text, at, end - at, &part[i]);
    at = end + 1;
  }
  if (ok && at <= text.size()) ok = text.size() - at == 2 && Number(text, at, 2, &part[3]);
  if (!ok || part[0] > 23 || part[1] > 59 || part[2] > 59) {
    *error = "--start-time: \"" + text + "\" is not a time of day HH:MM:SS or HH:MM:SS.cc";
    return false;
  }
  int64_t centis = ((part[0] * 60 + part[1]) * 60 + part[2]) * 100 + part[3];
  *ticks = TicksAtTimeOfDay(centis);
  return true;
}

bool ParseSize(const std::string& text, int* w, int* h, std::string* error) {
  size_t x = text.find('x');
  int64_t side[2] = {0, 0};
  bool ok =
      x != std::string::npos && Number(text, 0, x, &side[0]) && Number(text, x + 1, text.size() - x - 1, &side[1]);
  for (int i = 0; i < 2; ++i) ok = ok && side[i] >= kSmallestSide && side[i] <= 99999;
  if (!ok) {
    *error = "--size: \"" + text + "\" is not WIDTHxHEIGHT between 16x16 and 7680x4320";
    return false;
  }
  // Beyond 8K UHD no encoder's memory stays in bounds.
  if (side[0] > kLargestSide[0] || side[1] > kLargestSide[1]) {
    *error = "--size: " + text + " is larger than the largest size supported, 7680x4320";
    return false;
  }
  *w = int(side[0]);
  *h = int(side[1]);
  return true;
}

}  // namespace exporter
