// Photo-like pictures and their files, drawn and encoded by the benchmarks' own code.
#include "bench/photo_pictures.h"

#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace bench {

namespace {

// Value noise of a few octaves over a fixed lattice, the grain of foliage or a wall.
double Noise(double x, double y, uint32_t seed) {
  // Unsigned arithmetic wraps, so a lattice corner gives the same value between 0 and 1 whenever
  // it is asked for, and neighbouring cells agree on their shared corners.
  auto hash = [seed](int i, int j) {
    uint32_t h = uint32_t(i) * 374761393u + uint32_t(j) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return double(h & 0xFFFF) / 65535.0;
  };
  // The four octaves weigh 0.5, 0.25, 0.125 and 0.0625, so the sum never exceeds 0.9375.
  double sum = 0, amplitude = 0.5;
  for (int octave = 0; octave < 4; ++octave, x *= 2, y *= 2, amplitude /= 2) {
    int i = int(std::floor(x)), j = int(std::floor(y));
    double fx = x - i, fy = y - j;
    double a = hash(i, j), b = hash(i + 1, j), c = hash(i, j + 1), d = hash(i + 1, j + 1);
    // Bilinear blend of the four corners; at fx = fy = 0 it is exactly a, which keeps cell borders
    // free of seams.
    sum += amplitude * ((a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy);
  }
  return sum;
}

}  // namespace

// Colours depend on the position as a fraction of the picture, so a seed gives the same
// composition at any size.
std::vector<uint8_t> PhotoLike(int w, int h, uint32_t seed) {
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double u = double(x) / w, v = double(y) / h;
      double n = Noise(u * 24, v * 18, seed);
      // Falls from 1 at the top edge to 0 at v = 0.625 and stays there.
      double sky = std::max(0.0, 1 - v * 1.6);
      double r = 0.35 + 0.5 * sky * (0.6 + 0.4 * std::sin(u * 3 + seed)) + 0.3 * (n - 0.5);
      double g = 0.30 + 0.35 * sky + 0.45 * (1 - sky) * n;
      double b = 0.25 + 0.6 * sky + 0.2 * (n - 0.5);
      double dx = u - 0.62, dy = v - 0.55;
      // An ellipse reaching about 0.14 of the width and 0.18 of the height from its centre.
      if (dx * dx + dy * dy * 0.6 < 0.02) r = 0.9, g = 0.25 + 0.2 * n, b = 0.1;  // a red shape
      uint8_t* px = &rgb[(size_t(y) * w + x) * 3];
      // The cast truncates: 0.9 becomes 229.
      px[0] = uint8_t(std::clamp(r, 0.0, 1.0) * 255), px[1] = uint8_t(std::clamp(g, 0.0, 1.0) * 255),
      px[2] = uint8_t(std::clamp(b, 0.0, 1.0) * 255);
    }
  return rgb;
}

std::vector<uint8_t> Jpeg(const std::vector<uint8_t>& rgb, int w, int h) {
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // Pitch 0 means tightly packed rows. As out starts null, the library allocates the buffer, hence
  // tjFree.
  tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_420, 90, 0);
  std::vector<uint8_t> bytes(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return bytes;
}

std::vector<uint8_t> RgbPng(const std::vector<uint8_t>& levels, uint32_t w, uint32_t h, uint8_t bit_depth) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = w, ihdr.height = h, ihdr.bit_depth = bit_depth, ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  spng_set_ihdr(ctx, &ihdr);
  // SPNG_FMT_PNG takes the samples as the header describes them, so 16-bit levels must already be
  // big-endian.
  spng_encode_image(ctx, levels.data(), levels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  size_t length = 0;
  int error = 0;
  auto* buffer = static_cast<uint8_t*>(spng_get_png_buffer(ctx, &length, &error));
  std::vector<uint8_t> bytes(buffer, buffer + length);
  // The caller owns the buffer once it is fetched, so freeing the context does not release it.
  std::free(buffer);
  spng_ctx_free(ctx);
  return bytes;
}

std::vector<uint8_t> Png(const std::vector<uint8_t>& rgb, int w, int h) {
  return RgbPng(rgb, uint32_t(w), uint32_t(h), 8);
}

}  // namespace bench
