// The pictures of the demo show, drawn by code: each a 320 x 200 frame and its own palette.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/vga.h"

namespace authoring {

struct Picture {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kFrameWidth) * kFrameHeight, 0);
  uint8_t palette[kDacBytes] = {};  // 6-bit levels
};

Picture DrawTitleCard();
Picture DrawMandelbrot();
Picture DrawMandelbrotZoom();  // in the palette of DrawMandelbrot
Picture DrawPlasma();
Picture DrawColourBars();
Picture DrawStarrySky();
Picture DrawStarrySkyWithComet();  // in the palette of DrawStarrySky
Picture DrawTunnel();
Picture DrawRings();
Picture DrawSunset();
Picture DrawColourChart();
Picture DrawCheckerFloor();
Picture DrawClosingCard();

}  // namespace authoring
