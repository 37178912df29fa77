// Photo-like pictures for the benchmarks of pictavo make: smooth light, fine texture and a
// hard-edged shape, as 8-bit RGB, and their JPEG and PNG files.
#pragma once
#include <cstdint>
#include <vector>

namespace bench {

std::vector<uint8_t> PhotoLike(int w, int h, uint32_t seed);
// Quality 90, 4:2:0.
std::vector<uint8_t> Jpeg(const std::vector<uint8_t>& rgb, int w, int h);
// 8-bit RGB.
std::vector<uint8_t> Png(const std::vector<uint8_t>& rgb, int w, int h);
// An RGB PNG of 8 or 16 bits a level (16-bit levels big-endian, as PNG stores them).
std::vector<uint8_t> RgbPng(const std::vector<uint8_t>& levels, uint32_t w, uint32_t h, uint8_t bit_depth);

}  // namespace bench
