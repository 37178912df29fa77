// Pictures drawn by the tests and encoded with the formats' own libraries, so that make meets
// real files of every kind it takes.
#pragma once
#include <spng.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tools_test {

// 8-bit RGBA, top row first.
struct Drawing {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// A red disc of diameter 0.8 x the shorter side in the centre, over a gradient from green at
// the top to blue at the bottom; with transparent = true the gradient is fully transparent.
Drawing DrawDisc(uint32_t width, uint32_t height, bool transparent = false);
constexpr double kDiscShare = 0.8;

enum class Encoding { PngRgb, PngRgba16, PngGrey, PngIndexed, Jpeg, Gif, Bmp, WebpLossless, WebpLossy };
const char* EncodingName(Encoding e);
const char* EncodingExtension(Encoding e);
// The drawing in that encoding (grey and indexed lose colours, as those formats do).
std::vector<uint8_t> Encode(const Drawing& d, Encoding e);
// A PNG written by libspng itself from rows already packed as the colour type and depth want
// them; throws where libspng refuses.
std::vector<uint8_t> SpngEncode(uint32_t w, uint32_t h, int colour_type, int depth, const void* data, size_t n,
                                const spng_plte* plte = nullptr);

}  // namespace tools_test
