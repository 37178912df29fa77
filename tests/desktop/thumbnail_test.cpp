// The thumbnail's scaling: the screen spread over any size by area, so a colour field keeps its
// colour at every size, an edge lands where it lies on the screen, a cell that straddles one
// gets the average, and an enlargement keeps the pixels crisp.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/vga.h"
#include "platform/vga_sizes.h"
#include "tools/thumbnail_command.h"

namespace {

using Rgb = std::array<int, 3>;
constexpr uint8_t kColourA = 1, kColourB = 2;

struct Screen {
  std::vector<uint8_t> frame = std::vector<uint8_t>(size_t(kFrameWidth) * kFrameHeight, kColourA);
  std::array<uint8_t, 768> levels{};
  Screen() {
    // A: bright orange, B: dark blue, in 6-bit DAC levels.
    levels[3 * kColourA] = 63, levels[3 * kColourA + 1] = 40, levels[3 * kColourA + 2] = 0;
    levels[3 * kColourB] = 0, levels[3 * kColourB + 1] = 10, levels[3 * kColourB + 2] = 50;
  }
  Rgb Colour(uint8_t index) const {
    return {DacLevelTo8Bit(levels[3 * index]), DacLevelTo8Bit(levels[3 * index + 1]),
            DacLevelTo8Bit(levels[3 * index + 2])};
  }
};

Rgb At(const std::vector<uint8_t>& rgb, int width, int x, int y) {
  size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
  return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

Rgb Average(Rgb a, Rgb b) { return {(a[0] + b[0] + 1) / 2, (a[1] + b[1] + 1) / 2, (a[2] + b[2] + 1) / 2}; }

TEST(ThumbnailScaling, AFieldOfOneColourKeepsItAtEverySize) {
  Screen screen;
  for (auto [width, height] : {std::pair{1, 1}, {3, 2}, {128, 96}, {333, 250}, {1024, 768}}) {
    std::vector<uint8_t> rgb = tools::ScaledSlide(screen.frame, screen.levels.data(), width, height);
    ASSERT_EQ(rgb.size(), size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        ASSERT_EQ(At(rgb, width, x, y), screen.Colour(kColourA)) << width << " " << x << "," << y;
  }
}

struct EdgeCase {
  bool vertical_edge;  // left half A, right half B; else top half A, bottom half B
  int width, height;
  int before, straddling, after;  // the cells along the edge's axis: last A, half-and-half (-1: none), first B
};

TEST(ThumbnailScaling, AnEdgeLandsWhereItLiesOnTheScreen) {
  const EdgeCase cases[] = {
      {true, 128, 96, 63, -1, 64},  // 320 / 128 = 2.5 columns a cell: the edge at 160 falls between cells
      {true, 3, 2, 0, 1, 2},        // the middle cell covers 106.7 to 213.3: half of each
      {false, 128, 96, 47, -1, 48},
      {false, 4, 3, 0, 1, 2},
  };
  for (const EdgeCase& c : cases) {
    Screen screen;
    for (int y = 0; y < kFrameHeight; ++y)
      for (int x = 0; x < kFrameWidth; ++x)
        if (c.vertical_edge ? x >= kFrameWidth / 2 : y >= kFrameHeight / 2)
          screen.frame[size_t(y) * kFrameWidth + size_t(x)] = kColourB;
    std::vector<uint8_t> rgb = tools::ScaledSlide(screen.frame, screen.levels.data(), c.width, c.height);
    auto cell = [&](int along) {
      return c.vertical_edge ? At(rgb, c.width, along, c.height / 2) : At(rgb, c.width, c.width / 2, along);
    };
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    EXPECT_EQ(cell(c.before), screen.Colour(kColourA));
    EXPECT_EQ(cell(c.after), screen.Colour(kColourB));
    if (c.straddling >= 0) {
      EXPECT_EQ(cell(c.straddling), Average(screen.Colour(kColourA), screen.Colour(kColourB)));
    }
  }
}

TEST(ThumbnailScaling, AnEnlargementKeepsEachPixelWhole) {
  Screen screen;
  screen.frame[0] = kColourB;  // the top left pixel alone; at 1280 x 960 it is 4 x 4.8 cells
  std::vector<uint8_t> rgb = tools::ScaledSlide(screen.frame, screen.levels.data(), 1280, 960);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(rgb, 1280, x, y), screen.Colour(kColourB)) << x << "," << y;
  EXPECT_EQ(At(rgb, 1280, 4, 0), screen.Colour(kColourA));
  EXPECT_EQ(At(rgb, 1280, 0, 5), screen.Colour(kColourA));
  EXPECT_NE(At(rgb, 1280, 0, 4), screen.Colour(kColourA));  // row 4 is 0.8 of the pixel
  EXPECT_NE(At(rgb, 1280, 0, 4), screen.Colour(kColourB));
}

}  // namespace
