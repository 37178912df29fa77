// Colour numbers to colours: every output format's pixels come from here.
#include "platform/export/frame_colours.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "platform/vga.h"

namespace exporter {

namespace {

// Source column (or row) of each output column: floor(x * source / size).
std::vector<int> SourceIndex(int size, int source) {
  // A negative size gives an empty table; cast directly to size_t it would ask for an enormous
  // one.
  std::vector<int> index(size_t(size > 0 ? size : 0));
  // The product is taken in 64 bits so that it cannot overflow. For size 480 and source 320, x =
  // 0, 1, 2, 3 gives 0, 0, 1, 2. The largest x is size - 1, so an entry stays below source.
  for (int x = 0; x < size; ++x) index[size_t(x)] = int(int64_t(x) * source / size);
  return index;
}

// Each colour number of a row, by its entry in the table, `factor` times over.
void WidenRow(const uint8_t* source, const uint8_t table[kDacEntries], int factor, uint8_t* out) {
  switch (factor) {
    case 1:
      for (int x = 0; x < kFrameWidth; ++x) out[x] = table[source[x]];
      break;
    case 2:
      for (int x = 0; x < kFrameWidth; ++x) out[2 * x] = out[2 * x + 1] = table[source[x]];
      break;
    default:
      // Here out itself moves on by factor for each source pixel, where the cases above index from
      // a fixed start.
      for (int x = 0; x < kFrameWidth; ++x, out += factor) std::fill(out, out + factor, table[source[x]]);
  }
}

// One plane at a whole factor of the screen's size: each row of the screen made once, then
// copied to the rows below it that repeat it.
void ScalePlane(const uint8_t* frame, const uint8_t table[kDacEntries], int factor_x, int factor_y, uint8_t* plane,
                int stride) {
  // Only this many bytes of a row are written. The stride may be larger, and the padding after the
  // pixels is left as it was.
  int width = kFrameWidth * factor_x;
  for (int y = 0; y < kFrameHeight; ++y) {
    uint8_t* first = plane + int64_t(y) * factor_y * stride;
    WidenRow(frame + y * kFrameWidth, table, factor_x, first);
    // Starts at 1 because WidenRow has already made row 0 of the group; a factor of 1 copies
    // nothing.
    for (int k = 1; k < factor_y; ++k) std::copy(first, first + width, first + int64_t(k) * stride);
  }
}

// Rounds to the nearest whole number and clamps before narrowing, since a value outside 0 to 255
// would otherwise wrap round in the byte.
uint8_t Limited(double value) { return uint8_t(std::clamp(std::lround(value), 0L, 255L)); }

}  // namespace

// The rows of out are packed, width bytes each with no padding, so out must hold width * height
// bytes.
void ScaleIndexed(const uint8_t* frame, int width, int height, uint8_t* out) {
  if (width == kFrameWidth && height == kFrameHeight) {
    std::copy(frame, frame + kFrameBytes, out);
    return;
  }
  std::vector<int> column = SourceIndex(width, kFrameWidth), row = SourceIndex(height, kFrameHeight);
  for (int y = 0; y < height; ++y) {
    const uint8_t* source = frame + row[size_t(y)] * kFrameWidth;
    uint8_t* line = out + int64_t(y) * width;
    // When the picture is enlarged, neighbouring output rows often pick the same screen row; the
    // row just written is then copied instead of looked up again.
    if (y > 0 && row[size_t(y)] == row[size_t(y - 1)]) {
      std::copy(line - width, line, line);
      continue;
    }
    for (int x = 0; x < width; ++x) line[x] = source[column[size_t(x)]];
  }
}

void ScaleRgb(const uint8_t* frame, const uint8_t palette_rgb[kDacBytes], int width, int height, RgbLayout layout,
              uint8_t* const out[3], const int stride[3]) {
  std::vector<int> column = SourceIndex(width, kFrameWidth), row = SourceIndex(height, kFrameHeight);
  for (int y = 0; y < height; ++y) {
    const uint8_t* source = frame + row[size_t(y)] * kFrameWidth;
    switch (layout) {
      case RgbLayout::Rgb24: {
        uint8_t* line = out[0] + int64_t(y) * stride[0];
        for (int x = 0; x < width; ++x) {
          // The palette holds three bytes a colour in the order red, green, blue, so colour number
          // 5 starts at byte 15.
          const uint8_t* c = palette_rgb + 3 * source[column[size_t(x)]];
          line[3 * x] = c[0];
          line[3 * x + 1] = c[1];
          line[3 * x + 2] = c[2];
        }
        break;
      }
      case RgbLayout::Bgr0: {
        uint8_t* line = out[0] + int64_t(y) * stride[0];
        for (int x = 0; x < width; ++x) {
          const uint8_t* c = palette_rgb + 3 * source[column[size_t(x)]];
          line[4 * x] = c[2];
          line[4 * x + 1] = c[1];
          line[4 * x + 2] = c[0];
          line[4 * x + 3] = 0;
        }
        break;
      }
      case RgbLayout::Gbrp: {
        uint8_t* g = out[0] + int64_t(y) * stride[0];
        uint8_t* b = out[1] + int64_t(y) * stride[1];
        uint8_t* r = out[2] + int64_t(y) * stride[2];
        for (int x = 0; x < width; ++x) {
          const uint8_t* c = palette_rgb + 3 * source[column[size_t(x)]];
          r[x] = c[0];
          g[x] = c[1];
          b[x] = c[2];
        }
        break;
      }
    }
  }
}

bool YuvScalable(int width, int height, bool half_chroma) {
  int factor_x = width / kFrameWidth, factor_y = height / kFrameHeight, step = half_chroma ? 2 : 1;
  // Multiplying the truncated factor back finds any remainder: one and a half times the screen's
  // width truncates to 1 and fails. A factor of 3 passes at full chroma but fails with
  // half_chroma, where step is 2.
  return factor_x >= 1 && factor_y >= 1 && factor_x * kFrameWidth == width && factor_y * kFrameHeight == height &&
         factor_x % step == 0 && factor_y % step == 0;
}

bool ScaleYuv(const uint8_t* frame, const uint8_t palette_rgb[kDacBytes], int width, int height, bool half_chroma,
              uint8_t* const out[3], const int stride[3]) {
  // Checked before anything is written, so a false return leaves the planes untouched.
  if (!YuvScalable(width, height, half_chroma)) return false;
  int factor_x = width / kFrameWidth, factor_y = height / kFrameHeight, step = half_chroma ? 2 : 1;
  uint8_t luma[kDacEntries], blue[kDacEntries], red[kDacEntries];
  for (int c = 0; c < kDacEntries; ++c) {
    double r = palette_rgb[3 * c], g = palette_rgb[3 * c + 1], b = palette_rgb[3 * c + 2];
    // The three weights add up to 219, so black gives 16 and white 235. In each of the two chroma
    // rows the weights add up to 0, so every grey gives 128.
    luma[c] = Limited(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255);
    blue[c] = Limited(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255);
    red[c] = Limited(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255);
  }
  ScalePlane(frame, luma, factor_x, factor_y, out[0], stride[0]);
  // Dividing by step makes the chroma planes half as wide and half as high: at a factor of 4, a
  // screen pixel covers 4 x 4 luma samples and 2 x 2 chroma samples.
  ScalePlane(frame, blue, factor_x / step, factor_y / step, out[1], stride[1]);
  ScalePlane(frame, red, factor_x / step, factor_y / step, out[2], stride[2]);
  return true;
}

}  // namespace exporter
