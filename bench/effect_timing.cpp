// How long each transition effect takes in a real window against its nominal machine time.
// The nominal time is the display's: the effect's own pauses (iterations x 0.625 us), or for
// the fade the 86 retraces it writes its palettes in.
// The wall time is taken on the real host, in the window, presenting at every retrace.
#include <sys/resource.h>

#include <cstdio>

#include "bench/effect_run.h"
#include "display/screen_mode.h"
#include "platform/sdl/real_host.h"
#include "platform/sdl/screen_thread.h"
#include "platform/sdl/sdl_screen.h"

namespace {

constexpr double kTolerance = 0.01;

double CpuSeconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main() {
  double nominal[kEffectCount];
  PowerOnForEffects(nominal);
  ScreenWindowInfo window{};
  ScreenThreadWindowInfo(&window);
  std::printf("drawn by: %s, window %dx%d\n", window.path[0] ? window.path : "(the renderer)", window.w, window.h);
  std::printf("%-22s %10s %10s %10s %18s %6s %9s %9s %7s\n", "effect", "nominal s", "wall min", "wall max",
              "deviation min/max", "", "retraces", "presents", "CPU");
  bool all_ok = true;
  for (int e = 0; e < kEffectCount; ++e) {
    uint64_t presents_before = ScreenPresentCount();
    double cpu0 = CpuSeconds();
    EffectTimes t = TimeEffect(e, nominal[e], kTolerance);
    double cpu = (CpuSeconds() - cpu0) / t.total;
    const double lo = t.lo, hi = t.hi;
    all_ok = all_ok && t.ok;
    char deviation[40];
    if (t.judged)
      std::snprintf(deviation, sizeof deviation, "%+.2f / %+.2f %%", 100.0 * (lo - nominal[e]) / nominal[e],
                    100.0 * (hi - nominal[e]) / nominal[e]);
    else
      std::snprintf(deviation, sizeof deviation, "%.1f ms", hi * 1e3);
    char cpu_text[16] = "-";  // of an effect that takes no time, nothing to say
    if (t.judged) std::snprintf(cpu_text, sizeof cpu_text, "%.1f%%", cpu * 100);
    std::printf("%-22s %10.4f %10.4f %10.4f %18s %6s %9lld %9llu %7s\n", EffectName(e), nominal[e], lo, hi, deviation,
                t.judged ? (t.ok ? "ok" : "OVER") : "-", (long long)(t.retraces / kRounds),
                (unsigned long long)((ScreenPresentCount() - presents_before) / kRounds), cpu_text);
  }
  std::printf("effects within 1 %% of nominal: %s\n", all_ok ? "yes" : "NO");

  uint64_t presents = ScreenPresentCount(), at_once = ScreenPresentsDrawnAtOnce();
  std::printf("presents: %llu, %llu of them small changes drawn by the machine itself; the screen thread's %.2f ms "
              "each on average\n",
              (unsigned long long)presents, (unsigned long long)at_once,
              presents > at_once ? 1e3 * ScreenPresentSeconds() / double(presents - at_once) : 0.0);
  SetScreenMode(kSelectorText);
  return all_ok ? 0 : 1;
}
