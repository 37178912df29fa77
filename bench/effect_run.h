// The part of the effect timing benchmarks that does not depend on the host: the effects, the
// pictures and palette they run on, one timed run, and the nominal machine time of each effect.
#pragma once
#include <cstdint>

constexpr int kEffects = 12;
constexpr int kRounds = 3;
extern const char* const kEffectNames[kEffects];

// Two pictures that differ in every pixel, and a palette in which every colour shows, on the
// machine of the host powered on last.
void PrepareEffects();
// Seconds of machine time for one run of the effect, the picture changing each time.
double RunEffect(int effect);
// The machine time of each effect on the virtual host, where time moves only by the effect's own
// pauses and retrace waits (iterations x 0.625 us; 86 retraces for the fade).
void NominalEffectSeconds(double nominal[kEffects]);
// The nominal times, then the power-on of the host this benchmark is linked with and the
// pictures prepared on it.
void PowerOnForEffects(double nominal[kEffects]);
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
