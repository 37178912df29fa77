// How long each transition effect takes in the browser against its nominal machine time, built
// with the browser host (make bench runs it in headless Chromium through tests/web/bench.mjs).
// The nominal time is the display's (the effect's own pauses, the fade's retraces); the wall
// time is the browser's monotonic clock around the same effect on the browser host, which
// presents to the page's canvas as the player does.
#include <cstdio>

#include "bench/effect_run.h"
#include "platform/run_error.h"

namespace {

constexpr double kTolerance = 0.02;

}  // namespace

int main() {
  double nominal[kEffectCount];
  PowerOnForEffects(nominal);
  std::printf("%-22s %10s %10s %10s %10s %8s\n", "effect", "nominal s", "wall min", "wall max", "deviation", "");
  bool all_ok = true;
  for (int e = 0; e < kEffectCount; ++e) {
    EffectTimes t = TimeEffect(e, nominal[e], kTolerance);
    const double lo = t.lo, hi = t.hi;
    all_ok = all_ok && t.ok;
    char deviation[32];
    if (t.judged)
      std::snprintf(deviation, sizeof deviation, "%+.2f %%", 100.0 * (hi - nominal[e]) / nominal[e]);
    else
      std::snprintf(deviation, sizeof deviation, "%.1f ms", hi * 1e3);
    std::printf("%-22s %10.4f %10.4f %10.4f %10s %8s\n", EffectName(e), nominal[e], lo, hi, deviation,
                t.judged ? (t.ok ? "ok" : "OVER 2%") : "-");
  }
  std::printf("effects within 2 %% of nominal: %s\n", all_ok ? "yes" : "NO");
  Halt(all_ok ? 0 : 1);
}
