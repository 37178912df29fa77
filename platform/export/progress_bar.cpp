// One line redrawn in place with a carriage return; the last drawing ends the line.
#include "platform/export/progress_bar.h"

#include <unistd.h>

#include <cstdio>

#include "base/write_all.h"

namespace exporter {

namespace {
constexpr int kBarCells = 30;

void Put(const char* text) { base::WriteAll(STDERR_FILENO, text); }
}  // namespace

void ProgressBar::Draw(double show_s, double expected_s, int64_t frames, double wall_s, bool final) {
  if (final || expected_s < show_s) expected_s = show_s;
  double part = expected_s > 0 ? show_s / expected_s : 0;
  int cells = int(part * kBarCells + 0.5);
  char bar[kBarCells + 1];
  for (int i = 0; i < kBarCells; ++i) bar[i] = i < cells ? '#' : '.';
  bar[kBarCells] = '\0';
  char speed[32] = "";
  // Until the first frame is done there is no speed to tell.
  if (wall_s > 0.05 && show_s > 0) std::snprintf(speed, sizeof speed, "  %.0fx real time", show_s / wall_s);
  char line[160];
  std::snprintf(line, sizeof line, "\r[%s] %7.1f s / %.1f s  %lld frames%s\x1b[K%s", bar, show_s, expected_s,
                static_cast<long long>(frames), speed, final ? "\n" : "");
  Put(line);
}

}  // namespace exporter
