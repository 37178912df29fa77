// The contact sheet: each slide in its own colours, its facts lettered beneath, a cross for a
// slide the player could not load, and a PNG on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <spng.h>

#include "platform/vga.h"
#include "tests/tools/tools_fixture.h"
#include "authoring/bitmap_font.h"
#include "tools/sheet_command.h"
#include "inspect/contact_sheet.h"

namespace {

using namespace tools;
using namespace authoring;
using namespace inspect;
using namespace tools_test;

// A slide of one colour, with that colour set to r, g, b (6-bit).
authoring::SlideEntry Solid(uint8_t colour, uint8_t r, uint8_t g, uint8_t b) {
  authoring::SlideEntry entry = FixtureEntry(1);
  entry.name = "SOLID";
  entry.palette[3 * colour] = r;
  entry.palette[3 * colour + 1] = g;
  entry.palette[3 * colour + 2] = b;
  entry.block = authoring::EncodeRunLength(std::vector<uint8_t>(64000, colour));
  return entry;
}

std::array<uint8_t, 3> PixelAt(const SheetImage& sheet, int x, int y) {
  size_t at = (size_t(y) * sheet.width + size_t(x)) * 3;
  return {sheet.rgb[at], sheet.rgb[at + 1], sheet.rgb[at + 2]};
}

// True when every pixel of slide index's thumbnail is that colour.
bool ThumbnailIs(const SheetImage& sheet, int index, int count, std::array<uint8_t, 3> rgb) {
  int x0, y0;
  ThumbnailOrigin(index, count, &x0, &y0);
  for (int y = 0; y < kThumbHeight; ++y)
    for (int x = 0; x < kThumbWidth; ++x)
      if (PixelAt(sheet, x0 + x, y0 + y) != rgb) return false;
  return true;
}

TEST(ContactSheet, EachSlideInItsOwnPalette) {
  // Colour 5 of the same picture means orange on one slide and blue on the other.
  std::vector<authoring::SlideEntry> entries{FixtureEntry(1), Solid(5, 63, 40, 0), Solid(5, 0, 0, 63), FixtureEntry(2),
                                             FixtureEntry(3)};
  SheetImage sheet = RenderContactSheet(authoring::BuildShowFile(entries), "title");
  EXPECT_EQ(sheet.width, uint32_t(8 + 4 * (kThumbWidth + 8)));
  EXPECT_TRUE(ThumbnailIs(sheet, 1, 5, {255, DacLevelTo8Bit(40), 0}));
  EXPECT_TRUE(ThumbnailIs(sheet, 2, 5, {0, 0, 255}));
  // A banded fixture: its thumbnail's top left pixel averages four picture pixels of one colour.
  SlidePicture p = FixturePicture(2);
  uint8_t c = p.pixels[0];
  ASSERT_EQ(p.pixels[1], c);
  ASSERT_EQ(p.pixels[320], c);
  int x0, y0;
  ThumbnailOrigin(3, 5, &x0, &y0);
  EXPECT_EQ(PixelAt(sheet, x0, y0),
            (std::array<uint8_t, 3>{DacLevelTo8Bit(p.palette[3 * c]), DacLevelTo8Bit(p.palette[3 * c + 1]),
                                    DacLevelTo8Bit(p.palette[3 * c + 2])}));
  // The fifth slide starts the second row.
  int x4, y4;
  ThumbnailOrigin(4, 5, &x4, &y4);
  EXPECT_EQ(x4, 8);
  EXPECT_GT(y4, y0 + kThumbHeight);
  EXPECT_GE(sheet.height, uint32_t(y4 + kThumbHeight + 4 * kCellHeight));
}

TEST(ContactSheet, LettersNumberNameDurationAndEffectsBeneath) {
  authoring::SlideEntry entry = Solid(0, 0, 0, 0);
  entry.name = "NIGHT";
  Real6FromDouble(2.5, &entry.duration);
  entry.in_effect = 6;
  entry.out_effect = 1;
  entry.options = "F";
  SheetImage sheet = RenderContactSheet(authoring::BuildShowFile({entry}), "t");
  int x0, y0;
  ThumbnailOrigin(0, 1, &x0, &y0);
  const char* lines[4] = {"1  NIGHT", "2.5 s  via black  F", "in  BoxIn", "out PaletteFade"};
  for (int line = 0; line < 4; ++line) {
    int lit = 0, stray = 0;
    int top = y0 + kThumbHeight + 4 + line * (kCellHeight + 1);
    std::vector<std::pair<int, int>> expected;
    ForEachTextPixel(lines[line], x0, top, 1, [&](int x, int y) { expected.emplace_back(x, y); });
    for (auto [x, y] : expected) lit += PixelAt(sheet, x, y) != std::array<uint8_t, 3>{40, 40, 40};
    // Nothing else is drawn in the line's box.
    for (int y = top; y < top + kCellHeight; ++y)
      for (int x = x0; x < x0 + kThumbWidth; ++x)
        if (PixelAt(sheet, x, y) != std::array<uint8_t, 3>{40, 40, 40} &&
            std::find(expected.begin(), expected.end(), std::pair{x, y}) == expected.end())
          ++stray;
    EXPECT_EQ(lit, int(expected.size())) << lines[line];
    EXPECT_EQ(stray, 0) << lines[line];
  }
}

TEST(ContactSheet, ASlideThePlayerCannotLoadIsCrossedOut) {
  std::vector<uint8_t> show = authoring::BuildShowFile({FixtureEntry(1), Solid(3, 0, 63, 0)});
  show.resize(show.size() - 1);
  SheetImage sheet = RenderContactSheet(show, "broken");
  int x0, y0;
  ThumbnailOrigin(1, 2, &x0, &y0);
  EXPECT_EQ(PixelAt(sheet, x0, y0), (std::array<uint8_t, 3>{220, 40, 40}));
  EXPECT_EQ(PixelAt(sheet, x0 + 1, y0 + 30), (std::array<uint8_t, 3>{70, 20, 20}));
}

TEST(ContactSheet, ADirectSlideIsDrawnInTheColoursItPlaysInAndFramed) {
  // Slide 2 draws colour 5 as blue, but comes in directly from slide 1, where colour 5 is orange.
  authoring::SlideEntry first = Solid(5, 63, 40, 0);
  first.direct_flag = 1;
  std::vector<authoring::SlideEntry> entries{first, Solid(5, 0, 0, 63), Solid(5, 0, 63, 0)};
  SheetImage sheet = RenderContactSheet(authoring::BuildShowFile(entries), "t");
  const std::array<uint8_t, 3> orange{255, DacLevelTo8Bit(40), 0};
  EXPECT_TRUE(ThumbnailIs(sheet, 1, 3, orange));
  EXPECT_TRUE(ThumbnailIs(sheet, 2, 3, {0, 255, 0}));  // through black: its own
  int x0, y0, x2, y2;
  ThumbnailOrigin(1, 3, &x0, &y0);
  ThumbnailOrigin(2, 3, &x2, &y2);
  EXPECT_EQ(PixelAt(sheet, x0 - 3, y0 + 10), (std::array<uint8_t, 3>{255, 220, 0}));
  EXPECT_EQ(PixelAt(sheet, x2 - 3, y2 + 10), (std::array<uint8_t, 3>{40, 40, 40}));
}

TEST(ContactSheet, ThumbnailsHaveTheScreensFourByThree) {
  // A disc drawn round for the screen, 96 pixels across and 80 rows down, stays round.
  authoring::SlideEntry entry = Solid(0, 0, 0, 0);
  std::vector<uint8_t> pixels(64000, 0);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      double dx = (x + 0.5 - 160) / 48.0, dy = (y + 0.5 - 100) / 40.0;
      if (dx * dx + dy * dy <= 1) pixels[size_t(y) * 320 + size_t(x)] = 1;
    }
  entry.palette[3] = entry.palette[4] = entry.palette[5] = 63;
  entry.block = authoring::EncodeRunLength(pixels);
  SheetImage sheet = RenderContactSheet(authoring::BuildShowFile({entry}), "t");
  EXPECT_EQ(kThumbWidth * 3, kThumbHeight * 4);
  int x0, y0;
  ThumbnailOrigin(0, 1, &x0, &y0);
  int left = kThumbWidth, right = -1, top = kThumbHeight, bottom = -1;
  for (int y = 0; y < kThumbHeight; ++y)
    for (int x = 0; x < kThumbWidth; ++x)
      if (PixelAt(sheet, x0 + x, y0 + y)[0] >= 128) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  EXPECT_NEAR(right - left + 1, 48, 1);
  EXPECT_NEAR(bottom - top + 1, 48, 1);
}

TEST(ContactSheet, SheetCommandWritesAnRgbPng) {
  TempDir dir;
  WriteBytes(dir.Path("s.exe"), authoring::BuildShowFile({FixtureEntry(1), FixtureEntry(2)}));
  std::ostringstream out, err;
  ASSERT_EQ(RunSheet(dir.Path("s.exe"), dir.Path("sheet.png"), false, out, err), kExitOk) << err.str();
  std::vector<uint8_t> png = ReadBytes(dir.Path("sheet.png"));
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, png.data(), png.size());
  spng_ihdr ihdr{};
  ASSERT_EQ(spng_get_ihdr(ctx, &ihdr), 0);
  EXPECT_EQ(ihdr.color_type, 2);
  EXPECT_EQ(ihdr.width, uint32_t(8 + 2 * (kThumbWidth + 8)));
  size_t size = 0;
  spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size);
  std::vector<uint8_t> rgb(size);
  ASSERT_EQ(spng_decode_image(ctx, rgb.data(), size, SPNG_FMT_RGB8, 0), 0);
  spng_ctx_free(ctx);
  SheetImage expected = RenderContactSheet(ReadBytes(dir.Path("s.exe")), "s.exe  2 slides");
  EXPECT_EQ(rgb, expected.rgb);
  // The sheet never takes the place of its show, even one whose name ends in .png.
  WriteBytes(dir.Path("show.png"), ReadBytes(dir.Path("s.exe")));
  EXPECT_EQ(RunSheet(dir.Path("show.png"), dir.Path("show.png"), false, out, err), kExitBadInput);
  EXPECT_EQ(ReadBytes(dir.Path("show.png")), authoring::BuildShowFile({FixtureEntry(1), FixtureEntry(2)}));
}

}  // namespace
