// The contact sheet: every slide as a thumbnail in its own colours, with its facts beneath.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct SheetImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3
};

constexpr int kThumbWidth = 160;
constexpr int kThumbHeight = 100;

// title goes above the thumbnails; a slide whose block cannot be loaded shows a red cross.
SheetImage RenderContactSheet(const std::vector<uint8_t>& show, const std::string& title);
// Where slide i's thumbnail (0-based) sits on a sheet of count slides.
void ThumbnailOrigin(int index, int count, int* x, int* y);

}  // namespace tools
