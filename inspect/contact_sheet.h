// The contact sheet: every slide as a thumbnail in the colours it plays in, at the 4:3 of the
// screen, with its facts beneath.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace inspect {

struct SheetImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3
};

constexpr int kThumbWidth = 160;
constexpr int kThumbHeight = 120;  // 4:3, as the 320 x 200 screen is seen

// title goes above the thumbnails; a slide whose block cannot be loaded shows a red cross; a
// slide that comes in by a direct change is drawn in the palette it plays in (the palette on
// the screen before it), framed in yellow and lettered with that palette's slide.
SheetImage RenderContactSheet(const std::vector<uint8_t>& show, const std::string& title);
// Where slide i's thumbnail (0-based) sits on a sheet of count slides.
void ThumbnailOrigin(int index, int count, int* x, int* y);

}  // namespace inspect
