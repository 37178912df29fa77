// Thumbnails average the screen's pixels in true colour, 2 across and 5/3 down (the screen's
// pixels are 1.2 times taller than wide), so every slide keeps its palette on one sheet; the
// lettering uses the same bitmap font as the demo.
#include "inspect/contact_sheet.h"

#include <algorithm>

#include "platform/vga.h"
#include "authoring/bitmap_font.h"
#include "authoring/duration_text.h"
#include "authoring/dos_text.h"
#include "authoring/effect_names.h"
#include "inspect/show_reader.h"

namespace inspect {

using namespace authoring;

namespace {

// Layout in sheet pixels: with thumbnails 160 wide the stride is 168, so a full row of four makes
// a sheet 8 + 4 * 168 = 680 wide.
constexpr int kMargin = 8;
constexpr int kColumns = 4;
constexpr int kCellStride = kThumbWidth + kMargin;
// Must cover the lowest line drawn under a thumbnail, the palette line at ty + 4 * kLineHeight; a
// sixth line without raising this would run into the row below.
constexpr int kLines = 5;
constexpr int kLineHeight = kCellHeight + 1;
constexpr int kCellHeightPx = kThumbHeight + 4 + kLines * kLineHeight + kMargin;
constexpr int kTitleHeight = 16;

// Borrows the image, whose width, height and rgb must be set before the first Put.
struct Canvas {
  SheetImage* image;
  void Put(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    // Drops pixels off the sheet, so callers may draw past its edges, as an overlong title does;
    // the test comes before the cast to size_t, which would turn a negative coordinate into a huge
    // index.
    if (x < 0 || y < 0 || x >= int(image->width) || y >= int(image->height)) return;
    size_t at = (size_t(y) * image->width + size_t(x)) * 3;
    image->rgb[at] = r;
    image->rgb[at + 1] = g;
    image->rgb[at + 2] = b;
  }
  // Clipped at the cell's right edge, so a long line never runs into the next thumbnail.
  void Text(int x, int y, const std::string& text, uint8_t r, uint8_t g, uint8_t b, int width = 1 << 20) {
    ForEachTextPixel(text, x, y, 1, [&](int px, int py) {
      if (px < x + width) Put(px, py, r, g, b);
    });
  }
};

// Lettering in the font's own character set: code page 437 bytes above 126 become boxes.
std::string Printable(const std::string& dos) {
  // Replaces byte for byte, so the text keeps its length; control bytes become question marks too.
  std::string out;
  for (char c : dos) out.push_back(uint8_t(c) >= 0x20 && uint8_t(c) < 0x7F ? c : '?');
  return out;
}

}  // namespace

// Fills row by row: index 5 is column 1 of row 1, so x = 8 + 168 = 176 and y = 24 + kCellHeightPx.
void ThumbnailOrigin(int index, int count, int* x, int* y) {
  (void)count;
  *x = kMargin + (index % kColumns) * kCellStride;
  *y = kMargin + kTitleHeight + (index / kColumns) * kCellHeightPx;
}

SheetImage RenderContactSheet(const std::vector<uint8_t>& show, const std::string& title) {
  ShowInspection inspection = InspectShow(show);
  int count = int(inspection.slides.size());
  int columns = std::clamp(count, 1, kColumns);
  // Rounds up, so 5 slides take (5 + 3) / 4 = 2 rows; a show with none still gets one cell, which
  // leaves room for the "no slides" line.
  int rows = std::max(1, (count + kColumns - 1) / kColumns);
  SheetImage sheet;
  sheet.width = uint32_t(kMargin + columns * kCellStride);
  sheet.height = uint32_t(kMargin + kTitleHeight + rows * kCellHeightPx);
  sheet.rgb.assign(size_t(sheet.width) * sheet.height * 3, 40);
  Canvas canvas{&sheet};
  canvas.Text(kMargin, kMargin, title, 255, 255, 255);
  if (count == 0) canvas.Text(kMargin, kMargin + kTitleHeight, "no slides", 255, 160, 160);

  for (const SlideInfo& slide : inspection.slides) {
    int x0, y0;
    ThumbnailOrigin(slide.number - 1, count, &x0, &y0);
    const SlideRecord& r = slide.record;
    if (slide.has_problem) {
      for (int y = 0; y < kThumbHeight; ++y)
        for (int x = 0; x < kThumbWidth; ++x) {
          // Both diagonals in whole numbers: x * 120 may differ from y * 160 by less than 320,
          // under 2.7 pixels sideways, so row 60 is marked from x = 78 to 82.
          bool cross = std::abs(x * kThumbHeight - y * kThumbWidth) < 2 * kThumbWidth ||
                       std::abs((kThumbWidth - 1 - x) * kThumbHeight - y * kThumbWidth) < 2 * kThumbWidth;
          canvas.Put(x0 + x, y0 + y, cross ? 220 : 70, cross ? 40 : 20, cross ? 40 : 20);
        }
    } else {
      std::vector<uint8_t> frame = DecodeSlide(show, slide);
      // Slide numbers count from 1, hence the - 1 both here and when the palette's slide is looked
      // up.
      const int playing = inspection.playing_palette_of[size_t(slide.number - 1)];
      uint8_t rgb[kDacBytes];
      DacColours(inspection.slides[size_t(playing - 1)].record.Palette.levels, rgb);
      // Output row y covers source rows [5y/3, 5(y+1)/3): weights in thirds of a row.
      constexpr int kThirds = 3 * kFrameHeight / kThumbHeight;  // 5
      for (int y = 0; y < kThumbHeight; ++y)
        for (int x = 0; x < kThumbWidth; ++x) {
          unsigned sum[3] = {0, 0, 0};
          // Output row 0 takes thirds 0 to 4, source rows 0, 0, 0, 1, 1; row 1 takes thirds 5 to
          // 9, rows 1, 2, 2, 2, 3.
          for (int third = kThirds * y; third < kThirds * (y + 1); ++third) {
            const int row = third / 3;
            for (int dx = 0; dx < 2; ++dx) {
              uint8_t colour = frame[size_t(row) * kFrameWidth + size_t(2 * x + dx)];
              // Sums colours, not palette indices, since neighbouring indices need not look alike.
              for (int c = 0; c < 3; ++c) sum[c] += rgb[3 * colour + c];
            }
          }
          // Ten samples a pixel; adding n / 2 rounds to nearest, and a sum of 2550 still gives
          // 255.
          const unsigned n = 2 * kThirds;
          canvas.Put(x0 + x, y0 + y, uint8_t((sum[0] + n / 2) / n), uint8_t((sum[1] + n / 2) / n),
                     uint8_t((sum[2] + n / 2) / n));
        }
      if (playing != slide.number) {
        // Two pixels thick with a one-pixel gap around the picture; it stays within the margin and
        // ends a row above the lettering.
        for (int i = -3; i < kThumbWidth + 3; ++i)
          for (int edge : {-3, -2, kThumbHeight + 1, kThumbHeight + 2}) canvas.Put(x0 + i, y0 + edge, 255, 220, 0);
        for (int i = -3; i < kThumbHeight + 3; ++i)
          for (int edge : {-3, -2, kThumbWidth + 1, kThumbWidth + 2}) canvas.Put(x0 + edge, y0 + i, 255, 220, 0);
      }
    }
    int ty = y0 + kThumbHeight + 4;
    std::string name = Printable(FieldText(r.Name, 9));
    std::string options = Printable(FieldText(r.Options, 5));
    canvas.Text(x0, ty, std::to_string(slide.number) + "  " + name, 255, 255, 255, kThumbWidth);
    std::string timing = DurationText(Real6ToDouble(r.Duration)) + " s  " + (r.DirectFlag ? "direct" : "via black");
    if (!options.empty()) timing += "  " + options;
    canvas.Text(x0, ty + kLineHeight, timing, 200, 200, 200, kThumbWidth);
    canvas.Text(x0, ty + 2 * kLineHeight, "in  " + EffectLabel(SlideInEffect(r)), 170, 200, 255, kThumbWidth);
    canvas.Text(x0, ty + 3 * kLineHeight, "out " + EffectLabel(SlideOutEffect(r)), 255, 200, 150, kThumbWidth);
    const int playing = inspection.playing_palette_of[size_t(slide.number - 1)];
    // Also reached for a slide drawn as a cross, which gets this line but no yellow frame.
    if (playing != slide.number)
      canvas.Text(x0, ty + 4 * kLineHeight, "in the colours of " + std::to_string(playing), 255, 220, 0, kThumbWidth);
  }
  return sheet;
}

}  // namespace inspect
