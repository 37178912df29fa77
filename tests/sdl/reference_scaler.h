// A plain reference of the window's picture for the scaler's tests: the nearest-neighbour
// blow-up of the frame as an image of its own, sampled bilinearly pixel by pixel.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/screen_changes.h"
#include "platform/sdl/window_layout.h"

namespace reference_scaler {

constexpr uint32_t kBlack = 0xFF000000u;

inline uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

// (a * (256 - w) + b * w + 128) / 256 for each channel, written out.
inline uint32_t Mix(uint32_t a, uint32_t b, int w) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= ((Channel(a, shift) * uint32_t(256 - w) + Channel(b, shift) * uint32_t(w) + 128) / 256) << shift;
  return out;
}

// Texel and weight (in 1/256) where output pixel i of n samples a side of `size` texels: the
// centre of i lies at (i + 1/2) * size / n texels, that is between texels c - 1/2 and c + 1/2.
inline void Sample(int i, int n, int size, int* texel, int* weight) {
  // 2 * n * position = (2i + 1) * size - n, exactly.
  long long twice = (2LL * i + 1) * size - n;
  if (twice <= 0) {
    *texel = 0;
    *weight = 0;
    return;
  }
  *texel = int(twice / (2LL * n));
  long long rest = twice - (long long)(*texel) * 2 * n;
  *weight = int((rest * 512 + 2LL * n) / (4LL * n));  // rest / 2n in 1/256, rounded
  if (*weight == 256) {
    ++*texel;
    *weight = 0;
  }
  if (*texel >= size - 1) {
    *texel = size - 1;
    *weight = 0;
  }
}

// The whole window as the two textures would give it.
inline std::vector<uint32_t> Reference(const uint8_t* frame, const uint32_t* colours, int out_w, int out_h) {
  PixelRect p = PictureRect(out_w, out_h);
  int fx, fy;
  UpscaleFactors(p, 0, 0, &fx, &fy);
  int big_w = kFrameWidth * fx, big_h = kFrameHeight * fy;
  std::vector<uint32_t> big(size_t(big_w) * size_t(big_h));
  for (int y = 0; y < big_h; ++y)
    for (int x = 0; x < big_w; ++x)
      big[size_t(y) * size_t(big_w) + size_t(x)] = colours[frame[(y / fy) * kFrameWidth + x / fx]];
  // Horizontal pass over every row of the blow-up, then the vertical pass.
  std::vector<uint32_t> across(size_t(p.w) * size_t(big_h));
  for (int y = 0; y < big_h; ++y)
    for (int x = 0; x < p.w; ++x) {
      int t, w;
      Sample(x, p.w, big_w, &t, &w);
      const uint32_t* row = &big[size_t(y) * size_t(big_w)];
      across[size_t(y) * size_t(p.w) + size_t(x)] = Mix(row[t], row[std::min(t + 1, big_w - 1)], w);
    }
  std::vector<uint32_t> out(size_t(out_w) * size_t(out_h), kBlack);
  for (int y = 0; y < p.h; ++y) {
    int t, w;
    Sample(y, p.h, big_h, &t, &w);
    int t2 = std::min(t + 1, big_h - 1);
    for (int x = 0; x < p.w; ++x)
      out[size_t(p.y + y) * size_t(out_w) + size_t(p.x + x)] =
          Mix(across[size_t(t) * size_t(p.w) + size_t(x)], across[size_t(t2) * size_t(p.w) + size_t(x)], w);
  }
  return out;
}

// The first pixel where the two differ, described, or "" when they are equal.
inline std::string FirstDifference(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, int out_w) {
  if (got.size() != want.size()) return "sizes differ";
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i]) {
      char text[96];
      std::snprintf(text, sizeof text, "pixel %d,%d is %08X, not %08X", int(i % size_t(out_w)), int(i / size_t(out_w)),
                    got[i], want[i]);
      return text;
    }
  return "";
}

}  // namespace reference_scaler
