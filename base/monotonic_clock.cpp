// CLOCK_MONOTONIC read as one count of nanoseconds.
#include "base/monotonic_clock.h"

#include <ctime>

namespace base {

int64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

}  // namespace base
