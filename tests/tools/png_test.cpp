// Pictures in and out: indexed PNGs of every bit depth, the refusals, and the two level
// conversions between the PNG's 8 bits and the DAC's 6.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include <spng.h>

#include "platform/vga.h"
#include "tests/tools/picture_files.h"
#include "tests/tools/tools_fixture.h"
#include "authoring/png_io.h"
#include "authoring/show_builder.h"

namespace {

using namespace authoring;

// A PNG written by libspng directly, rows already packed as the bit depth wants them.
std::vector<uint8_t> RawPng(uint32_t width, uint32_t height, int colour_type, int depth,
                            const std::vector<uint8_t>& rows, int palette_entries) {
  spng_plte plte{};
  plte.n_entries = uint32_t(palette_entries);
  for (int i = 0; i < palette_entries; ++i) plte.entries[i] = {uint8_t(i * 16), uint8_t(255 - i), uint8_t(i), 0};
  // Without palette entries no palette is handed over, as the RGB and greyscale pictures in
  // Refusals need.
  return tools_test::SpngEncode(width, height, colour_type, depth, rows.data(), rows.size(),
                                palette_entries > 0 ? &plte : nullptr);
}

class IndexedDepth : public ::testing::TestWithParam<int> {};

TEST_P(IndexedDepth, UnpacksEveryPixelFromTheLeftmostBitsOn) {
  const int depth = GetParam();
  const uint32_t width = 13, height = 3;  // 13 pixels leave a part-filled last byte at depths 1..4
  const int colours = 1 << depth;
  std::vector<uint8_t> expected, rows;
  for (uint32_t y = 0; y < height; ++y) {
    // Each row starts on a fresh byte, so its length is rounded up: 13 pixels of 2 bits are 26
    // bits and take 4 bytes.
    std::vector<uint8_t> row((width * uint32_t(depth) + 7) / 8, 0);
    for (uint32_t x = 0; x < width; ++x) {
      // The step of 5 is odd, so neighbouring pixels differ even with two colours, and the 3 per
      // row shifts the pattern so that a mixed-up row shows.
      auto v = uint8_t((x * 5 + y * 3) % uint32_t(colours));
      expected.push_back(v);
      size_t bit = size_t(x) * size_t(depth);
      // The leftmost pixel takes the highest bits. At depth 2, pixel 5 starts at bit 10, which is
      // byte 1, bit 2, and is shifted left by 8 - 2 - 2 = 4. The depths all divide 8, so no pixel
      // straddles two bytes.
      row[bit / 8] = uint8_t(row[bit / 8] | (v << (8 - depth - int(bit % 8))));
    }
    rows.insert(rows.end(), row.begin(), row.end());
  }
  IndexedImage image;
  std::string error;
  ASSERT_EQ(DecodeIndexedPng(RawPng(width, height, 3, depth, rows, colours), &image, &error), PngReadStatus::Ok)
      << error;
  EXPECT_EQ(image.width, width);
  EXPECT_EQ(image.height, height);
  EXPECT_EQ(image.indices, expected);
  ASSERT_EQ(image.palette.size(), size_t(colours));
  EXPECT_EQ(image.palette[1], (std::array<uint8_t, 3>{16, 254, 1}));
}

INSTANTIATE_TEST_SUITE_P(Depths, IndexedDepth, ::testing::Values(1, 2, 4, 8));

TEST(IndexedPng, EncodeThenDecodeGivesBackIndicesAndPalette) {
  IndexedImage image;
  image.width = 320;
  image.height = 200;
  // 31 is odd, so any 256 pixels in a row use all 256 colours once.
  for (int i = 0; i < 64000; ++i) image.indices.push_back(uint8_t((i * 31) % 256));
  for (int i = 0; i < 256; ++i) image.palette.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
  std::vector<uint8_t> png;
  std::string error;
  ASSERT_TRUE(EncodeIndexedPng(image, &png, &error)) << error;
  IndexedImage back;
  ASSERT_EQ(DecodeIndexedPng(png, &back, &error), PngReadStatus::Ok) << error;
  EXPECT_EQ(back.indices, image.indices);
  EXPECT_EQ(back.palette, image.palette);
}

TEST(IndexedPng, Refusals) {
  std::string error;
  IndexedImage image;
  std::vector<uint8_t> rgb_rows(4 * 2 * 3, 7);
  EXPECT_EQ(DecodeIndexedPng(RawPng(4, 2, 2, 8, rgb_rows, 0), &image, &error), PngReadStatus::NotIndexed);
  EXPECT_NE(error.find("RGB image without a palette"), std::string::npos) << error;
  EXPECT_EQ(DecodeIndexedPng(RawPng(4, 2, 0, 8, std::vector<uint8_t>(8, 1), 0), &image, &error),
            PngReadStatus::NotIndexed);
  EXPECT_NE(error.find("greyscale"), std::string::npos) << error;
  // Colour 5 of a palette of 4 entries.
  EXPECT_EQ(DecodeIndexedPng(RawPng(4, 2, 3, 8, {0, 1, 2, 3, 3, 2, 5, 0}, 4), &image, &error), PngReadStatus::Broken);
  // Colour 5 is the seventh value given, index 6, and 6 = 1 * 4 + 2 puts it at column 2 of row 1,
  // both counted from 0.
  EXPECT_NE(error.find("pixel (2, 1) uses colour 5"), std::string::npos) << error;
  EXPECT_EQ(DecodeIndexedPng({'G', 'I', 'F', '8', '9', 'a', 0, 0, 0}, &image, &error), PngReadStatus::NotPng);
  std::vector<uint8_t> cut = RawPng(4, 2, 3, 8, std::vector<uint8_t>(8, 0), 4);
  // The closing IEND chunk takes 12 bytes, so cutting 20 also removes 8 bytes of what comes before
  // it.
  cut.resize(cut.size() - 20);
  EXPECT_EQ(DecodeIndexedPng(cut, &image, &error), PngReadStatus::Broken);
}

// A signature and a header chunk alone: enough for a picture to claim any size.
std::vector<uint8_t> HeaderOnlyPng(uint32_t width, uint32_t height) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(uint8_t(v >> shift));
  // Bit depth 8 and colour type 3, indexed, then compression, filter and interlace methods of 0.
  png.insert(png.end(), {8, 3, 0, 0, 0});
  uint32_t crc = 0xFFFFFFFF;
  // A chunk's CRC covers its type and data but not its length, so it starts after the 8 signature
  // bytes and the 4 length bytes.
  for (size_t i = 12; i < png.size(); ++i) {
    crc ^= png[i];
    // The subtraction turns a set low bit into a mask of all ones and a clear one into 0, so the
    // polynomial is applied only when a 1 is shifted out.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  crc ^= 0xFFFFFFFF;
  for (int shift = 24; shift >= 0; shift -= 8) png.push_back(uint8_t(crc >> shift));
  return png;
}

TEST(PngHeader, APictureOfMoreThanTheLargestPixelCountIsRefusedUndecoded) {
  PngHeader header;
  std::string error;
  EXPECT_EQ(ReadPngHeader(HeaderOnlyPng(8192, 8192), &header, &error), PngReadStatus::Ok) << error;
  // 8192 * 8192 is 67108864, so the limit itself is still accepted and one more row goes over it.
  EXPECT_EQ(header.width * header.height, kLargestPicturePixels);
  EXPECT_EQ(ReadPngHeader(HeaderOnlyPng(8192, 8193), &header, &error), PngReadStatus::Broken);
  EXPECT_EQ(error, "the picture is 8192 x 8193 pixels, more than the 67108864 pictavo takes");
  IndexedImage image;
  // Ten billion pixels are more than 32 bits can count. The empty index list afterwards shows that
  // no pixels were delivered.
  EXPECT_EQ(DecodeIndexedPng(HeaderOnlyPng(100000, 100000), &image, &error), PngReadStatus::Broken);
  EXPECT_TRUE(image.indices.empty());
}

TEST(SlidePictureFromPng, AShortPaletteLeavesTheOtherColoursBlack) {
  std::vector<uint8_t> rows(320 * 200, 1);
  SourcePicture source;
  std::string error;
  ASSERT_TRUE(SourceFromFile(RawPng(320, 200, 3, 8, rows, 2), "two.png", &source, &error)) << error;
  ASSERT_TRUE(source.drawn);
  const SlidePicture& picture = source.frame;
  EXPECT_EQ(picture.pixels, rows);
  // Entry 1 is (16, 254, 1) in 8 bits.
  EXPECT_EQ(picture.palette[3], 4);
  EXPECT_EQ(picture.palette[4], 63);
  EXPECT_EQ(picture.palette[5], 0);
  // The file defines colours 0 and 1 only, which fill bytes 0 to 5; colours 2 to 255 have to be
  // zero.
  for (int i = 6; i < 768; ++i) EXPECT_EQ(picture.palette[i], 0) << i;
}

TEST(Levels, EightBitsToSixRoundToTheNearest) {
  // v * 63 / 255 is v * 21 / 85, and with an odd divisor it never falls exactly on a half, so the
  // way ties are rounded cannot matter.
  for (int v = 0; v < 256; ++v) EXPECT_EQ(LevelTo6Bit(uint8_t(v)), std::lround(v * 63.0 / 255.0)) << v;
  EXPECT_EQ(LevelTo6Bit(255), 63);
  // 2 comes to 0.49 and 3 to 0.74, the two values on either side of the first rounding step.
  EXPECT_EQ(LevelTo6Bit(2), 0);
  EXPECT_EQ(LevelTo6Bit(3), 1);
}

TEST(Levels, SixBitsSurviveTheWayThroughEight) {
  // Extracted palettes pass through 8 bits and come back to 6 when a show is made again, so a
  // single level that shifted here would break the round trip.
  for (int c = 0; c < 64; ++c) EXPECT_EQ(LevelTo6Bit(DacLevelTo8Bit(uint8_t(c))), c) << c;
}

}  // namespace
