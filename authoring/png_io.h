// PNG files through libspng: indexed pictures in and out, and true-colour output.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/show_writer.h"
#include "authoring/picture/picture.h"

namespace authoring {

// Large enough for a big photograph; a PNG that claims more is refused before it is decoded.
inline constexpr authoring::InputLimit kPictureFileInput{picture::kLargestPictureFile, "a picture"};
using picture::kLargestPicturePixels;

struct IndexedImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> indices;                 // width * height, top row first
  std::vector<std::array<uint8_t, 3>> palette;  // 8-bit levels, 1..256 entries
  bool screen_aspect = false;                   // pixels as the screen shows them, 5:6 (pHYs)
};

enum class PngReadStatus { Ok, NotPng, NotIndexed, Broken };

struct PngHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  int colour_type = 0;
  int bit_depth = 0;
  bool screen_aspect = false;  // a pHYs chunk of the screen's pixel aspect, 6 by 5 pixels a unit
};

// The header alone, so that a picture of the wrong size is refused before it is decoded; one of
// more than kLargestPicturePixels is Broken.
PngReadStatus ReadPngHeader(const std::vector<uint8_t>& png, PngHeader* header, std::string* error);
// An indexed picture of any bit depth; every pixel must name an entry of its palette.
PngReadStatus DecodeIndexedPng(const std::vector<uint8_t>& png, IndexedImage* image, std::string* error);
bool EncodeIndexedPng(const IndexedImage& image, std::vector<uint8_t>* png, std::string* error);
// rgb: width * height * 3 bytes.
bool EncodeRgbPng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb, std::vector<uint8_t>* png,
                  std::string* error);
const char* PngColourTypeName(int colour_type);

}  // namespace authoring
