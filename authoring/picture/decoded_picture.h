// What a picture decoder hands on, whichever library decoded it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace picture {

// A decoded picture: sRGB levels with straight alpha, and for an indexed PNG also its colour
// numbers and palette as drawn. A picture of no more than 8 bits a channel is held in 8 bits,
// half the memory, since widening its levels adds nothing.
struct DecodedPicture {
  std::string format;  // "PNG", "JPEG", "GIF", "BMP" or "WebP"
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint16_t> rgba;  // width * height * 4, or empty when rgba8 holds the levels
  std::vector<uint8_t> rgba8;  // width * height * 4 of a picture of 8-bit levels
  bool indexed = false;
  std::vector<uint8_t> indices;                 // width * height, only when indexed
  std::vector<std::array<uint8_t, 3>> palette;  // 8-bit levels, only when indexed
};

enum class DecodeStatus { Ok, UnknownFormat, Damaged, TooLarge };

}  // namespace picture
