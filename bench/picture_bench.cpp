// What pictavo make spends on a photograph and what its palettes lose: photo-like pictures
// drawn here (smooth light, fine texture, hard-edged shapes) are encoded as JPEG and PNG,
// decoded, fitted onto the screen and quantised; the table gives the times of each step and
// the peak signal-to-noise ratio of the slide against the fitted picture, dithered and not.
#include <spng.h>
#include <turbojpeg.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tools/picture/picture.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// Value noise of a few octaves over a fixed lattice, the grain of foliage or a wall.
double Noise(double x, double y, uint32_t seed) {
  auto hash = [seed](int i, int j) {
    uint32_t h = uint32_t(i) * 374761393u + uint32_t(j) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return double(h & 0xFFFF) / 65535.0;
  };
  double sum = 0, amplitude = 0.5;
  for (int octave = 0; octave < 4; ++octave, x *= 2, y *= 2, amplitude /= 2) {
    int i = int(std::floor(x)), j = int(std::floor(y));
    double fx = x - i, fy = y - j;
    double a = hash(i, j), b = hash(i + 1, j), c = hash(i, j + 1), d = hash(i + 1, j + 1);
    sum += amplitude * ((a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy);
  }
  return sum;
}

std::vector<uint8_t> PhotoLike(int w, int h, uint32_t seed) {
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double u = double(x) / w, v = double(y) / h;
      double n = Noise(u * 24, v * 18, seed);
      double sky = std::max(0.0, 1 - v * 1.6);
      double r = 0.35 + 0.5 * sky * (0.6 + 0.4 * std::sin(u * 3 + seed)) + 0.3 * (n - 0.5);
      double g = 0.30 + 0.35 * sky + 0.45 * (1 - sky) * n;
      double b = 0.25 + 0.6 * sky + 0.2 * (n - 0.5);
      double dx = u - 0.62, dy = v - 0.55;
      if (dx * dx + dy * dy * 0.6 < 0.02) r = 0.9, g = 0.25 + 0.2 * n, b = 0.1;  // a red shape
      uint8_t* px = &rgb[(size_t(y) * w + x) * 3];
      px[0] = uint8_t(std::clamp(r, 0.0, 1.0) * 255), px[1] = uint8_t(std::clamp(g, 0.0, 1.0) * 255),
      px[2] = uint8_t(std::clamp(b, 0.0, 1.0) * 255);
    }
  return rgb;
}

std::vector<uint8_t> Jpeg(const std::vector<uint8_t>& rgb, int w, int h) {
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_420, 90, 0);
  std::vector<uint8_t> bytes(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return bytes;
}

std::vector<uint8_t> Png(const std::vector<uint8_t>& rgb, int w, int h) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = uint32_t(w), ihdr.height = uint32_t(h), ihdr.bit_depth = 8, ihdr.color_type = 2;
  spng_set_ihdr(ctx, &ihdr);
  spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  size_t length = 0;
  int error = 0;
  auto* buffer = static_cast<uint8_t*>(spng_get_png_buffer(ctx, &length, &error));
  std::vector<uint8_t> bytes(buffer, buffer + length);
  std::free(buffer);
  spng_ctx_free(ctx);
  return bytes;
}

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
  struct Case {
    const char* label;
    int w, h;
    bool jpeg;
  };
  const Case cases[] = {{"JPEG 1600x1200", 1600, 1200, true}, {"JPEG 4000x3000", 4000, 3000, true},
                        {"JPEG 6000x4000", 6000, 4000, true}, {"PNG 1920x1080", 1920, 1080, false},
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
