// How long each transition effect takes in a real window against its nominal machine time.
// The nominal time comes from the same effect on the virtual host, where time moves only by
// the effect's own pauses and retrace waits (iterations x 0.625 us; 86 retraces for the fade).
// The wall time is taken on the real host, in the window, presenting at every retrace.
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "display/palette.h"
#include "display/screen_mode.h"
#include "display/transitions.h"
#include "platform/heap.h"
#include "platform/machine.h"
#include "platform/machine_time.h"
#include "platform/sdl/real_host.h"
#include "platform/sdl/screen_thread.h"
#include "platform/sdl/sdl_screen.h"
#include "platform/vga.h"
#include "platform/virtual_host.h"

namespace {

constexpr int kEffects = 12;
constexpr int kRounds = 3;
constexpr double kTolerance = 0.01;

const char* const kNames[kEffects] = {"Cut",         "PaletteFade",   "WipeFromRight", "WipeFromLeft",
                                      "SweepFromBottom", "SweepFromTop", "BoxIn",     "RandomColumns",
                                      "RandomRows",  "RandomRowsAndColumns", "Interleave13", "Interleave23"};

FarPointer g_frames[2];

double CpuSeconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double WallSeconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Two pictures that differ in every pixel, and a palette in which every colour shows.
void Prepare() {
  HeapReset(kHeapDefaultBytes);
  for (int f = 0; f < 2; ++f) {
    g_frames[f] = GetMem(65000);
    uint8_t* p = FarBytes(g_frames[f]);
    for (int i = 0; i < kFrameBytes; ++i) p[i] = uint8_t(f == 0 ? 1 + (i / 320 + i % 320) % 127 : 128 + (i / 960) % 127);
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
  ScreenWindowInfo window{};
  ScreenThreadWindowInfo(&window);
  std::printf("drawn by: %s, window %dx%d\n", window.path[0] ? window.path : "(the renderer)", window.w, window.h);
  std::printf("%-22s %10s %10s %10s %18s %6s %9s %9s %7s\n", "effect", "nominal s", "wall min", "wall max",
              "deviation min/max", "", "retraces", "presents", "CPU");
  bool all_ok = true;
  for (int e = 0; e < kEffects; ++e) {
    double lo = 1e9, hi = 0;
    uint64_t presents_before = ScreenPresentCount();
    int64_t retraces = 0;
    double cpu0 = CpuSeconds(), wall_total = 0;
    for (int r = 0; r < kRounds; ++r) {
      double w0 = WallSeconds();
      int64_t k0 = RetraceIndexAt(MachineNow());
      Run(e);
      retraces += RetraceIndexAt(MachineNow()) - k0;
      double wall = WallSeconds() - w0;
      wall_total += wall;
      lo = std::min(lo, wall);
      hi = std::max(hi, wall);
    }
    double cpu = (CpuSeconds() - cpu0) / wall_total;
    double worst = std::max(std::fabs(lo - nominal[e]), std::fabs(hi - nominal[e]));
    bool judged = nominal[e] > 0.05;  // the cut takes no machine time: nothing to hold it to
    bool ok = !judged || worst <= kTolerance * nominal[e];
    all_ok = all_ok && ok;
    char deviation[40];
    if (judged)
      std::snprintf(deviation, sizeof deviation, "%+.2f / %+.2f %%", 100.0 * (lo - nominal[e]) / nominal[e],
                    100.0 * (hi - nominal[e]) / nominal[e]);
    else
      std::snprintf(deviation, sizeof deviation, "%.1f ms", hi * 1e3);
    char cpu_text[16] = "-";  // of an effect that takes no time, nothing to say
    if (judged) std::snprintf(cpu_text, sizeof cpu_text, "%.1f%%", cpu * 100);
    std::printf("%-22s %10.4f %10.4f %10.4f %18s %6s %9lld %9llu %7s\n", kNames[e], nominal[e], lo, hi, deviation,
                judged ? (ok ? "ok" : "OVER") : "-", (long long)(retraces / kRounds),
                (unsigned long long)((ScreenPresentCount() - presents_before) / kRounds), cpu_text);
  }
  std::printf("effects within 1 %% of nominal: %s\n", all_ok ? "yes" : "NO");

  std::printf("presents on the screen thread: %llu, %.2f ms each on average\n",
              (unsigned long long)ScreenPresentCount(), 1e3 * ScreenPresentSeconds() / double(ScreenPresentCount()));
  SetScreenMode(kSelectorText);
  return all_ok ? 0 : 1;
}
