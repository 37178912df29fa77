// The window's CPU scaler on its own: the time of a whole redraw (a palette step), of a column
// band (a wipe's step), of a row band (a sweep's step) and of two rows in three (an interleave's
// step), in windows of 1024 x 768 and 1920 x 1440, on each build of the loops this processor
// runs (the player takes the widest), so that the scaler's share of an effect can be told from
// the wake-ups' and the X server's.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/screen_changes.h"
#include "platform/sdl/picture_scaler.h"

namespace {

// The best of kRuns runs of kRepeats redraws: the machine is shared, and the best run is the one
// least disturbed by others.
constexpr int kRuns = 15;
constexpr int kRepeats = 60;

double Seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Milliseconds a redraw takes.
double Time(PictureScaler* scaler, const uint8_t* frame, uint32_t* colours, const ScreenChanges* changes,
            std::vector<uint32_t>* out) {
  std::vector<PixelRect> drawn;
  double best = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    double start = Seconds();
    for (int i = 0; i < kRepeats; ++i) {
      colours[1] ^= 0x010101;  // as a palette step would
      drawn.clear();
      DrawPicture(scaler, frame, colours, 0, changes, out->data(), scaler->out_w, &drawn);
    }
    best = std::min(best, (Seconds() - start) / kRepeats);
  }
  return best * 1e3;
}

const char* LanesName(ScalerLanes lanes) {
  switch (lanes) {
    case ScalerLanes::kAvx2: return "avx2";
    case ScalerLanes::kAvx512: return "avx512";
    case ScalerLanes::kPlain: break;
  }
  return "plain";
}

}  // namespace

int main() {
  std::vector<uint8_t> frame(kFrameBytes);
  for (int i = 0; i < kFrameBytes; ++i) frame[size_t(i)] = uint8_t((i * 7 + i / kFrameWidth * 13) % 256);
  uint32_t colours[256];
  for (int c = 0; c < 256; ++c) colours[c] = 0xFF000000u | uint32_t(c) << 16 | uint32_t(255 - c) << 8 | uint32_t(c / 2);
  ScreenChanges column{}, row{}, interleave{};
  column.any = row.any = interleave.any = true;
  column.columns[160] = true;
  row.rows[100] = true;
  for (int y = 0; y < kFrameHeight; ++y) interleave.rows[y] = y % 3 != 0;
  std::printf("%-10s %-7s %12s %15s %12s %18s\n", "window", "lanes", "whole (ms)", "a column (ms)", "a row (ms)",
              "2 rows in 3 (ms)");
  const int sizes[][2] = {{1024, 768}, {1920, 1440}};
  std::vector<ScalerLanes> kinds;
  for (ScalerLanes lanes : {ScalerLanes::kPlain, ScalerLanes::kAvx2, ScalerLanes::kAvx512})
    if (ScalerLanesRun(lanes)) kinds.push_back(lanes);
  for (const auto& size : sizes)
    for (ScalerLanes lanes : kinds) {
      PictureScaler scaler;
      FitPictureScaler(&scaler, size[0], size[1], lanes);
      std::vector<uint32_t> out(size_t(size[0]) * size_t(size[1]));
      double whole = Time(&scaler, frame.data(), colours, nullptr, &out);
      double a_column = Time(&scaler, frame.data(), colours, &column, &out);
      double a_row = Time(&scaler, frame.data(), colours, &row, &out);
      double rows = Time(&scaler, frame.data(), colours, &interleave, &out);
      std::printf("%4dx%-5d %-7s %12.3f %15.4f %12.4f %18.3f\n", size[0], size[1], LanesName(lanes), whole, a_column,
                  a_row, rows);
    }
  return 0;
}
