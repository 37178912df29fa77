// What pictavo make spends on a photograph and what its palettes lose: photo-like pictures
// drawn here (smooth light, fine texture, hard-edged shapes) are encoded as JPEG and PNG,
// decoded, fitted onto the screen and quantised; the table gives the times of each step and
// the peak signal-to-noise ratio of the slide against the fitted picture, dithered and not.
#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/photo_pictures.h"
#include "authoring/picture/picture.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// The slide as the screen shows it (6-bit levels widened as the DAC does) against the fitted
// picture, in dB over all three channels.
double Psnr(const picture::ScreenPicture& want, const picture::Frame& frame) {
  double sum = 0;
  for (size_t i = 0; i < frame.pixels.size(); ++i)
    for (int c = 0; c < 3; ++c) {
      int level6 = (frame.palette[size_t(3 * frame.pixels[i] + c)] * 63 + 127) / 255;
      int shown = (level6 * 255 + 31) / 63;
      double d = double(shown) - want.rgba[4 * i + size_t(c)];
      sum += d * d;
    }
  double mse = sum / (frame.pixels.size() * 3.0);
  return 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace

int main() {
  using namespace bench;
  struct Case {
    const char* label;
    int w, h;
    bool jpeg;
  };
  const Case cases[] = {{"JPEG 1600x1200", 1600, 1200, true},
                        {"JPEG 4000x3000", 4000, 3000, true},
                        {"JPEG 6000x4000", 6000, 4000, true},
                        {"PNG 1920x1080", 1920, 1080, false},
                        {"PNG 640x480", 640, 480, false}};
  std::printf("%-16s %9s %8s %8s %10s %12s %10s %7s\n", "picture", "file KB", "decode", "fit", "quantise",
              "PSNR dither", "PSNR none", "colours");
  for (const Case& c : cases) {
    std::vector<uint8_t> rgb = PhotoLike(c.w, c.h, 7);
    std::vector<uint8_t> file = c.jpeg ? Jpeg(rgb, c.w, c.h) : Png(rgb, c.w, c.h);
    picture::DecodedPicture decoded;
    std::string error;
    auto t0 = Clock::now();
    if (picture::DecodePicture(file, &decoded, &error) != picture::DecodeStatus::Ok) {
      std::fprintf(stderr, "picture_bench: %s: %s\n", c.label, error.c_str());
      return 1;
    }
    double decode_ms = Ms(t0);
    picture::ScreenPicture screen;
    t0 = Clock::now();
    picture::FitToScreen(decoded, picture::Fit::Contain, picture::Gravity::Centre, &screen, &error);
    double fit_ms = Ms(t0);
    std::vector<picture::Frame> dithered, plain;
    t0 = Clock::now();
    picture::QuantiseTogether({&screen}, {true}, &dithered, &error);
    double quantise_ms = Ms(t0);
    picture::QuantiseTogether({&screen}, {false}, &plain, &error);
    std::vector<bool> used(256, false);
    for (uint8_t px : dithered[0].pixels) used[px] = true;
    std::printf("%-16s %9zu %6.1fms %6.1fms %8.1fms %9.2f dB %7.2f dB %7ld\n", c.label, file.size() / 1024, decode_ms,
                fit_ms, quantise_ms, Psnr(screen, dithered[0]), Psnr(screen, plain[0]),
                std::count(used.begin(), used.end(), true));
  }
  return 0;
}
