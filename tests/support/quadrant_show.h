// The slides of the small shows that the end-to-end and browser tests play: four coloured
// quadrants, and the same quadrants turned round with a mid-level colour that checks the DAC
// conversion, in a palette of 1 red, 2 green, 3 blue, 4 yellow and 5 the levels 32, 16, 48.
#pragma once
#include <cstdint>
#include <vector>

#include "authoring/show_writer.h"
#include "platform/real6.h"
#include "platform/vga_sizes.h"

namespace test_support {

inline constexpr uint8_t kQuadrantsFirst[4] = {1, 2, 3, 4};
inline constexpr uint8_t kQuadrantsSecond[4] = {4, 5, 2, 1};

// Quadrant colours: top left, top right, bottom left, bottom right.
inline std::vector<uint8_t> Quadrants(const uint8_t colours[4]) {
  std::vector<uint8_t> pixels(kFrameBytes);
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x)
      pixels[size_t(y * kFrameWidth + x)] = colours[(y >= kFrameHeight / 2 ? 2 : 0) + (x >= kFrameWidth / 2 ? 1 : 0)];
  return pixels;
}

inline void SetLevels(uint8_t* palette, int colour, uint8_t r, uint8_t g, uint8_t b) {
  palette[colour * 3] = r;
  palette[colour * 3 + 1] = g;
  palette[colour * 3 + 2] = b;
}

struct QuadrantSlide {
  const char* name;
  const uint8_t* colours;
  double seconds;
  const char* options;
  int in_effect = 0;
  int out_effect = 0;
};

inline authoring::SlideEntry MakeQuadrantSlide(const QuadrantSlide& q, const char* description) {
  authoring::SlideEntry s;
  s.name = q.name;
  s.description = description;
  s.options = q.options;
  SetLevels(s.palette, 1, 63, 0, 0);
  SetLevels(s.palette, 2, 0, 63, 0);
  SetLevels(s.palette, 3, 0, 0, 63);
  SetLevels(s.palette, 4, 63, 63, 0);
  SetLevels(s.palette, 5, 32, 16, 48);
  s.in_effect = int16_t(q.in_effect);
  s.out_effect = int16_t(q.out_effect);
  s.direct_flag = 1;
  Real6FromDouble(q.seconds, &s.duration);
  s.block = authoring::EncodeBlock(Quadrants(q.colours), BlockForm::RunLength);
  return s;
}

}  // namespace test_support
