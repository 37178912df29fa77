// Monotonic time and sleeping until a deadline. Pause debt below a millisecond is carried, so
// short busy loops cost nothing and long ones sleep in batches that keep their total length.
#include "platform/real_clock.h"

#include <cerrno>
#include <ctime>

#include "base/monotonic_clock.h"
#include "platform/machine_time.h"

namespace {

constexpr int64_t kMinSleepNs = 1'000'000;
constexpr int64_t kInputSlackNs = 500'000;  // wake this early from an input wait, then sleep exactly
// Shorter sleeps (an effect's pauses) are slept whole, one wake-up each; input that comes
// meanwhile is taken when they end, a retrace later at most.
constexpr int64_t kInputWaitMinNs = 20'000'000;

int64_t g_origin = -1;

int64_t Now() {
  if (g_origin < 0) g_origin = base::MonotonicNs();
  return base::MonotonicNs() - g_origin;
}

void SleepUntil(int64_t deadline, bool (*wait_input)(int64_t)) {
  int64_t remaining = deadline - Now();
  if (remaining <= 0) return;
  if (wait_input && remaining > kInputWaitMinNs) {
    wait_input(remaining - kInputSlackNs);
    return;  // the machine looks for input, then waits again for what is left
  }
  int64_t target = g_origin + deadline;
  timespec ts{time_t(target / kNsPerSecond), long(target % kNsPerSecond)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

const HostClock kRealClock{Now, SleepUntil, kMinSleepNs};

}  // namespace

const HostClock* RealClock() {
  Now();
  return &kRealClock;
}

int32_t LocalTimeOfDayTicks() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm local;
  time_t secs = ts.tv_sec;
  localtime_r(&secs, &local);
  int64_t ns = (int64_t(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) * kNsPerSecond + ts.tv_nsec;
  int64_t ticks = TicksElapsedAt(ns);
  return int32_t(ticks % kTicksPerDay);
}
