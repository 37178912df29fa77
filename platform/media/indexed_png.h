// One encoder of indexed PNG pictures, for the exporter's frames and the companion's extracted
// slides: 8 bits a pixel and a palette of up to 256 entries in 8-bit RGB.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace media {

struct IndexedPngSettings {
  uint32_t width = 0;
  uint32_t height = 0;
  const uint8_t* pixels = nullptr;   // width * height colour numbers, top row first
  const uint8_t* palette = nullptr;  // entries * 3 bytes, red, green, blue
  uint32_t entries = 256;
  // Frames of an export are written as fast as the retraces come: a fast level, no filters
  // (palette pictures compress best unfiltered). Otherwise libspng's defaults.
  bool fast = false;
  // The screen's pixels, 1.2 times taller than wide: a pHYs chunk of 6 by 5 pixels a unit lets
  // viewers that read it show a 320 x 200 picture at 4:3.
  bool screen_aspect = false;
};

// False with a line in *error when libspng refuses the picture.
bool EncodeIndexedPng(const IndexedPngSettings& settings, std::vector<uint8_t>* png, std::string* error);

}  // namespace media
