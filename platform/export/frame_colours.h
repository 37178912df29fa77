// The one place where the screen's colour numbers become the pixels of an output: the frame
// enlarged by whole or fractional factors (nearest neighbour) into indexed pixels, or into RGB
// through the palette the VGA's DacColours gives, or into a video's Y'CbCr.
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

// The frame in limited-range BT.601 Y'CbCr planes (out[0] Y', out[1] Cb, out[2] Cr), for
// 4:2:0 when half_chroma, else 4:4:4; only at whole factors of the screen's size, even ones for
// 4:2:0, where every chroma sample lies within one pixel of the screen and is that pixel's
// colour: each colour is converted once, not once for each pixel. False at other sizes.
bool YuvScalable(int width, int height, bool half_chroma);
bool ScaleYuv(const uint8_t* frame, const uint8_t palette_rgb[kDacBytes], int width, int height, bool half_chroma,
              uint8_t* const out[3], const int stride[3]);

}  // namespace exporter
