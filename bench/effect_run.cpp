// What both effect timing benchmarks run, so that the real window and the browser are held to
// the same pictures, the same effects and the same nominal times.
#include "bench/effect_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "display/palette.h"
#include "display/screen_mode.h"
#include "display/transitions.h"
#include "platform/heap.h"
#include "platform/host_power_on.h"
#include "platform/machine.h"
#include "platform/machine_time.h"
#include "platform/vga_sizes.h"
#include "player/configuration.h"

namespace {

FarPointer g_frames[2];

}  // namespace

void PrepareEffects() {
  HeapReset(kHeapDefaultBytes);
  for (int f = 0; f < 2; ++f) {
    g_frames[f] = GetMem(kImageBufferBytes);
    uint8_t* p = FarBytes(g_frames[f]);
    for (int i = 0; i < kFrameBytes; ++i)
      p[i] = uint8_t(f == 0 ? 1 + (i / kFrameWidth + i % kFrameWidth) % 127 : 128 + (i / (3 * kFrameWidth)) % 127);
  }
  InitDisplay();
  SetScreenMode(kSelectorGraphics);
  PaletteData palette;
  for (int c = 0; c < kDacEntries; ++c) {
    palette.levels[c * 3] = uint8_t(c % 64);
    palette.levels[c * 3 + 1] = uint8_t((c * 3) % 64);
    palette.levels[c * 3 + 2] = uint8_t(63 - c % 64);
  }
  SetPalette(palette);
}

double RunEffect(int effect) {
  static int runs = 0;
  int64_t start = MachineNow();
  RunTransition(g_frames[runs++ % 2], ScreenPointer, int16_t(effect));
  return double(MachineNow() - start) * 1e-9;
}

void PowerOnForEffects(double nominal[kEffectCount]) {
  for (int e = 0; e < kEffectCount; ++e) nominal[e] = double(EffectNominalNs(e)) * 1e-9;
  HostPowerOn("effect timing");
  PrepareEffects();
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

EffectTimes TimeEffect(int effect, double nominal, double tolerance) {
  EffectTimes t;
  for (int r = 0; r < kRounds; ++r) {
    double w0 = WallSeconds();
    int64_t k0 = RetraceIndexAt(MachineNow());
    RunEffect(effect);
    MachineCatchUp();  // the last pauses, which the window host sleeps only before the next event
    t.retraces += RetraceIndexAt(MachineNow()) - k0;
    double wall = WallSeconds() - w0;
    t.total += wall;
    t.lo = std::min(t.lo, wall);
    t.hi = std::max(t.hi, wall);
  }
  double worst = std::max(std::fabs(t.lo - nominal), std::fabs(t.hi - nominal));
  t.judged = nominal > 0.05;  // the cut takes no machine time: nothing to hold it to
  t.ok = !t.judged || worst <= tolerance * nominal;
  return t;
}
