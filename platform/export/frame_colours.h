// The one place where the screen's colour numbers become the pixels of an output: the frame
// enlarged by whole or fractional factors (nearest neighbour) into indexed pixels, or into RGB
// through the palette the VGA's DacColours gives.
#pragma once
#include <cstdint>

#include "platform/vga.h"

namespace exporter {

// The frame's colour numbers at width x height (nearest neighbour), one byte a pixel.
void ScaleIndexed(const uint8_t* frame, int width, int height, uint8_t* out);

enum class RgbLayout { Rgb24, Bgr0, Gbrp };
// The frame in colours at width x height (nearest neighbour). Rgb24 and Bgr0 fill out[0] with
// rows of stride[0] bytes; Gbrp fills the planes out[0] (green), out[1] (blue), out[2] (red).
void ScaleRgb(const uint8_t* frame, const uint8_t palette_rgb[kDacBytes], int width, int height, RgbLayout layout,
              uint8_t* const out[3], const int stride[3]);

}  // namespace exporter
