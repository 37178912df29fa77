// How long each transition effect takes in the browser against its nominal machine time, built
// with the browser host (make bench runs it in headless Chromium through tests/web/bench.mjs).
// The nominal time comes from the same effect on the virtual host, where time moves only by the
// effect's own pauses and retrace waits; the wall time is the browser's monotonic clock around
// the same effect on the browser host, which presents to the page's canvas as the player does.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "display/palette.h"
#include "display/screen_mode.h"
#include "display/transitions.h"
#include "platform/heap.h"
#include "platform/machine.h"
#include "platform/machine_time.h"
#include "platform/host_power_on.h"
#include "platform/run_error.h"
#include "platform/virtual_host.h"

namespace {

constexpr int kEffects = 12;
constexpr int kRounds = 3;
constexpr double kTolerance = 0.02;

const char* const kNames[kEffects] = {"Cut",         "PaletteFade",   "WipeFromRight", "WipeFromLeft",
                                      "SweepFromBottom", "SweepFromTop", "BoxIn",     "RandomColumns",
                                      "RandomRows",  "RandomRowsAndColumns", "Interleave13", "Interleave23"};

FarPointer g_frames[2];

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Two pictures that differ in every pixel, and a palette in which every colour shows.
void Prepare() {
  HeapReset(kHeapDefaultBytes);
  for (int f = 0; f < 2; ++f) {
    g_frames[f] = GetMem(65000);
    uint8_t* p = FarBytes(g_frames[f]);
    for (int i = 0; i < 64000; ++i) p[i] = uint8_t(f == 0 ? 1 + (i / 320 + i % 320) % 127 : 128 + (i / 960) % 127);
  }
  InitDisplay();
  SetScreenMode(kSelectorGraphics);
  PaletteData palette;
  for (int c = 0; c < 256; ++c) {
    palette.levels[c * 3] = uint8_t(c % 64);
    palette.levels[c * 3 + 1] = uint8_t((c * 3) % 64);
    palette.levels[c * 3 + 2] = uint8_t(63 - c % 64);
  }
  SetPalette(palette);
}

// Seconds of machine time for one run of the effect, the picture changing each time.
double Run(int effect) {
  static int runs = 0;
  int64_t start = MachineNow();
  RunTransition(g_frames[runs++ % 2], ScreenPointer, int16_t(effect));
  return double(MachineNow() - start) * 1e-9;
}

}  // namespace

int main() {
  double nominal[kEffects];
  VirtualHostPowerOn(nullptr, 0);
  Prepare();
  for (int e = 0; e < kEffects; ++e) nominal[e] = Run(e);
  // The fade is paced by the retrace: 43 palettes, each over the starts of two retraces.
  nominal[1] = 86.0 * double(RetraceStartNs(1000) - RetraceStartNs(0)) / 1000.0 * 1e-9;

  HostPowerOn("effect timing");
  Prepare();
  std::printf("%-22s %10s %10s %10s %10s %8s\n", "effect", "nominal s", "wall min", "wall max", "deviation", "");
  bool all_ok = true;
  for (int e = 0; e < kEffects; ++e) {
    double lo = 1e9, hi = 0;
    for (int r = 0; r < kRounds; ++r) {
      double w0 = WallSeconds();
      Run(e);
      double wall = WallSeconds() - w0;
      lo = std::min(lo, wall);
      hi = std::max(hi, wall);
    }
    double worst = std::max(std::fabs(lo - nominal[e]), std::fabs(hi - nominal[e]));
    bool judged = nominal[e] > 0.05;  // the cut takes no machine time: nothing to hold it to
    bool ok = !judged || worst <= kTolerance * nominal[e];
    all_ok = all_ok && ok;
    char deviation[32];
    if (judged)
      std::snprintf(deviation, sizeof deviation, "%+.2f %%", 100.0 * (hi - nominal[e]) / nominal[e]);
    else
      std::snprintf(deviation, sizeof deviation, "%.1f ms", hi * 1e3);
    std::printf("%-22s %10.4f %10.4f %10.4f %10s %8s\n", kNames[e], nominal[e], lo, hi, deviation,
                judged ? (ok ? "ok" : "OVER 2%") : "-");
  }
  std::printf("effects within 2 %% of nominal: %s\n", all_ok ? "yes" : "NO");
  Halt(all_ok ? 0 : 1);
}
