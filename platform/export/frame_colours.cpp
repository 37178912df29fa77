// Colour numbers to colours: every output format's pixels come from here.
#include "platform/export/frame_colours.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/vga.h"

namespace exporter {

namespace {

// Source column (or row) of each output column: floor(x * source / size).
std::vector<int> SourceIndex(int size, int source) {
  std::vector<int> index(size_t(size > 0 ? size : 0));
  for (int x = 0; x < size; ++x) index[size_t(x)] = int(int64_t(x) * source / size);
  return index;
}

}  // namespace

void ScaleIndexed(const uint8_t* frame, int width, int height, uint8_t* out) {
  if (width == kFrameWidth && height == kFrameHeight) {
    std::copy(frame, frame + kFrameBytes, out);
    return;
  }
  std::vector<int> column = SourceIndex(width, kFrameWidth), row = SourceIndex(height, kFrameHeight);
  for (int y = 0; y < height; ++y) {
    const uint8_t* source = frame + row[size_t(y)] * kFrameWidth;
    uint8_t* line = out + int64_t(y) * width;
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

}  // namespace exporter
