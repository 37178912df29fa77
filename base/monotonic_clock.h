// The one clock that only moves forwards, for deadlines, pauses and the time things take.
#pragma once
#include <cstdint>

namespace base {

inline constexpr int64_t kNsPerSecond = 1'000'000'000;

// Nanoseconds of CLOCK_MONOTONIC: unaffected by changes of the time of day.
int64_t MonotonicNs();

}  // namespace base
