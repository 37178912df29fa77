// The cycle is added up as the presentation loop would run it, so the figure agrees with a
// render of one cycle up to the phase of the first tick.
#include "player/cycle_time.h"

#include <algorithm>
#include <cmath>

#include "display/transitions.h"
#include "platform/machine_time.h"
#include "player/presentation.h"
#include "player/show_clock.h"

namespace {

// Durations run up to 1.7e38 seconds; their ticks are kept within what an int64_t holds.
constexpr double kLongestWaitTicks = 9.0e18;

}  // namespace

int64_t SlideWaitTicks(Real6 duration) {
  const double seconds = Real6ToDouble(duration);
  if (!(seconds > 0)) return 0;
  // Beyond a day of ticks the count wraps at midnight first; the wait is then its seconds.
  const double estimate = std::ceil(seconds * 18.2);
  if (estimate >= double(kTicksPerDay)) return int64_t(std::min(estimate, kLongestWaitTicks));
  // The quotient is rounded in Real6, so the first count that reaches the duration lies next to
  // the estimate on either side.
  int32_t ticks = int32_t(estimate) > 1 ? int32_t(estimate) - 1 : 1;
  while (Real6Less(SecondsOfTicks(ticks), duration)) ++ticks;
  return ticks;
}

double CycleSeconds(const SlideRecord* slides, int count) {
  if (count <= 0) return 0;
  const double tick_seconds = double(kPitDivisor) / double(kPitHz);
  // The first picture is slide 1 coming in from the black screen of the mode switch.
  int64_t change_ns = EffectNominalNs(SlideInEffect(slides[0]));
  double total = 0;
  for (int i = 0; i < count; ++i) {
    const SlideRecord& slide = slides[i];
    total += double(change_ns) / double(kNsPerSecond) + double(SlideWaitTicks(slide.Duration)) * tick_seconds;
    if (SlideHasOption(slide, 'X')) return total + kStopPauseMs / 1000.0;
    if (i + 1 == count) break;
    change_ns = EffectNominalNs(SlideOutEffect(slide));
    if (slide.DirectFlag == 0) change_ns += EffectNominalNs(SlideInEffect(slides[i + 1]));
  }
  return total;
}
