// The progress line of an export on standard error: show time rendered against the time
// expected, frames, and speed as a multiple of real time.
#pragma once
#include <cstdint>

namespace exporter {

class ProgressBar {
 public:
  void Draw(double show_s, double expected_s, int64_t frames, double wall_s, bool final);
};

}  // namespace exporter
