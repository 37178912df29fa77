// The part of the effect timing benchmarks that does not depend on the host: the effects, the
// pictures and palette they run on, one timed run, and the nominal times it is held to.
#pragma once
#include <cstdint>

#include "display/transitions.h"

constexpr int kRounds = 3;

// Two pictures that differ in every pixel, and a palette in which every colour shows, on the
// machine of the host powered on last.
void PrepareEffects();
// Seconds of machine time for one run of the effect, the picture changing each time.
double RunEffect(int effect);
// The nominal times (the display's EffectNominalNs), then the power-on of the host this
// benchmark is linked with and the pictures prepared on it.
void PowerOnForEffects(double nominal[kEffectCount]);
// The host's monotonic clock, in seconds.
double WallSeconds();

// kRounds runs of one effect on the host powered on last.
struct EffectTimes {
  double lo = 1e9, hi = 0, total = 0;  // wall seconds of the fastest and slowest run, and of all
  int64_t retraces = 0;                // retraces started during the runs
  bool judged = false;                 // false for an effect that takes no machine time
  bool ok = true;                      // judged and within tolerance x nominal, or not judged
};
EffectTimes TimeEffect(int effect, double nominal, double tolerance);
