// The export sink's pure pieces: output names to formats and patterns, frame file names, and
// the DAC's levels in 8 bits with whole and fractional enlargement, and in a video's Y'CbCr.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/export/export_format.h"
#include "platform/export/frame_colours.h"

namespace {

using namespace exporter;

// Calls the exporter's functions directly and compares their results with tables of expected
// values, or with the source pixel that the test's own arithmetic finds. The frames are computed
// patterns, and the DAC levels pass through DacColours before ScaleYuv uses them. Names and sizes
// that must be refused stand in the same tables as accepted ones.
TEST(ExportFormat, TheOutputNameChoosesTheFormat) {
  struct Case {
    const char* output;
    bool ok;
    Format format;
    const char* pattern;
  };
  // A pattern takes a single %d, in the file name and not in a directory; capitals in an extension
  // are accepted and kept.
  for (const Case& c :
       {Case{"a.mp4", true, Format::Mp4, "a.mp4"}, Case{"A.MKV", true, Format::Mkv, "A.MKV"},
        Case{"x/y.webm", true, Format::Webm, "x/y.webm"}, Case{"s.gif", true, Format::Gif, "s.gif"},
        Case{"s.apng", true, Format::Apng, "s.apng"}, Case{"frames/", true, Format::PngFrames, "frames/%06d.png"},
        Case{"/tmp", true, Format::PngFrames, "/tmp/%06d.png"},
        Case{"f/shot-%04d.png", true, Format::PngFrames, "f/shot-%04d.png"},
        Case{"f/%d.png", true, Format::PngFrames, "f/%d.png"}, Case{"f/%d.jpg", false, Format::PngFrames, ""},
        Case{"f/%s.png", false, Format::PngFrames, ""}, Case{"f/%d-%d.png", false, Format::PngFrames, ""},
        Case{"f%d/x.png", false, Format::PngFrames, ""}, Case{"show.png", true, Format::StillPng, "show.png"},
        Case{"poster.JPG", true, Format::StillJpeg, "poster.JPG"}, Case{"p.webp", true, Format::StillWebp, "p.webp"},
        Case{"show", false, Format::Mp4, ""}, Case{"", false, Format::Mp4, ""}}) {
    Format format{};
    std::string pattern, error;
    bool ok = FormatForOutput(c.output, &format, &pattern, &error);
    EXPECT_EQ(ok, c.ok) << c.output << ": " << error;
    if (!ok || !c.ok) {
      // A refusal must come with a message. Format and pattern are not compared then, so their
      // values in the refused rows have no effect.
      EXPECT_EQ(error.empty(), ok) << c.output;
      continue;
    }
    EXPECT_EQ(format, c.format) << c.output;
    EXPECT_EQ(pattern, c.pattern) << c.output;
  }
}

TEST(ExportFormat, FrameFileNamesCarryTheRetraceNumber) {
  EXPECT_EQ(FrameFileName("f/%06d.png", 42), "f/000042.png");
  EXPECT_EQ(FrameFileName("%d.png", 1234567), "1234567.png");
  // The %1 in the directory's name passes through unchanged; only %03d is replaced.
  EXPECT_EQ(FrameFileName("a%1/b-%03d-x.png", 7), "a%1/b-007-x.png");
}

TEST(FrameColours, LevelsBecomeEightBitsAndPixelsRepeatWhenEnlarged) {
  uint8_t dac[768] = {};
  dac[0] = 63, dac[1] = 32, dac[2] = 1;
  uint8_t rgb[768];
  DacColours(dac, rgb);
  EXPECT_EQ(rgb[0], 255);  // not 252
  // Multiplying by 4 would give 128; 32 * 255 / 63 is 129.5, rounded to 130.
  EXPECT_EQ(rgb[1], 130);
  EXPECT_EQ(rgb[2], 4);

  std::vector<uint8_t> frame(64000);
  // The value is column plus row, modulo 256, so a sample taken one column or one row off shows.
  for (int i = 0; i < 64000; ++i) frame[size_t(i)] = uint8_t(i % 320 + i / 320);
  std::vector<uint8_t> big(640 * 400);
  ScaleIndexed(frame.data(), 640, 400, big.data());
  EXPECT_EQ(big[0], frame[0]);
  EXPECT_EQ(big[1], frame[0]);
  EXPECT_EQ(big[640], frame[0]);
  // Row 6, column 10 of the doubled picture comes from row 3, column 5, whose value is 8.
  EXPECT_EQ(big[2 * 640 * 3 + 2 * 5], frame[320 * 3 + 5]);
  // 1440 x 1080: columns 4 or 5 wide and rows 5 or 6 high, each from the nearest source pixel.
  std::vector<uint8_t> wide(1440 * 1080);
  ScaleIndexed(frame.data(), 1440, 1080, wide.data());
  // 1439 / 4.5 and 1079 / 5.4 round down to column 319 and row 199, the last source pixel.
  EXPECT_EQ(wide[size_t(1079) * 1440 + 1439], frame[63999]);
  EXPECT_EQ(wide[size_t(540) * 1440 + 720], frame[100 * 320 + 160]);
}

// A video's Y'CbCr at whole factors: every sample is its pixel's colour in BT.601's limited
// range (the primaries and white at their published levels); 4:2:0 only at even factors, where
// no chroma sample straddles two pixels.
TEST(FrameColours, VideoPlanesAtWholeFactorsGiveEachPixelItsOwnColour) {
  const uint8_t levels[5][3] = {{0, 0, 0}, {63, 63, 63}, {63, 0, 0}, {0, 63, 0}, {0, 0, 63}};
  // Rows pair with levels by index: black, white, red, green, blue.
  const uint8_t ycbcr[5][3] = {{16, 128, 128}, {235, 128, 128}, {81, 90, 240}, {145, 54, 34}, {41, 240, 110}};
  uint8_t dac[768] = {}, rgb[768];
  for (int c = 0; c < 5; ++c)
    for (int k = 0; k < 3; ++k) dac[3 * c + k] = levels[c][k];
  DacColours(dac, rgb);
  std::vector<uint8_t> frame(64000);
  // Runs of three columns share a colour and each row shifts by one, so a sample from the row
  // above or below has the wrong colour.
  for (int i = 0; i < 64000; ++i) frame[size_t(i)] = uint8_t((i % 320 / 3 + i / 320) % 5);
  struct Case {
    int width, height;
    bool half_chroma, scalable;
  };
  // 960 x 600 enlarges by 3, which suits 4:4:4, but halved chroma would be 480 wide, 1.5 samples a
  // pixel. 640 x 480 has the unequal factors 2 and 2.4.
  for (const Case& c : {Case{640, 400, true, true}, Case{1280, 800, true, true}, Case{960, 600, false, true},
                        Case{320, 200, false, true}, Case{960, 600, true, false}, Case{320, 200, true, false},
                        Case{1440, 1080, false, false}, Case{640, 480, true, false}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.half_chroma ? " 4:2:0" : " 4:4:4"));
    int step = c.half_chroma ? 2 : 1, chroma_width = c.width / step, chroma_height = c.height / step;
    std::vector<uint8_t> y(size_t(c.width) * c.height), cb(size_t(chroma_width) * chroma_height), cr(cb.size());
    uint8_t* planes[3] = {y.data(), cb.data(), cr.data()};
    int strides[3] = {c.width, chroma_width, chroma_width};
    EXPECT_EQ(YuvScalable(c.width, c.height, c.half_chroma), c.scalable);
    // ScaleYuv must give the same verdict as YuvScalable; for a refused size the planes are not
    // compared.
    ASSERT_EQ(ScaleYuv(frame.data(), rgb, c.width, c.height, c.half_chroma, planes, strides), c.scalable);
    if (!c.scalable) continue;
    // The row is cut to a whole number before it is multiplied by 320, so the order of operations
    // matters. At 640 x 400, x 5 and y 3 give column 2 of row 1: index 322, colour 1.
    auto colour = [&](int x, int y_at, int width, int height) {
      return frame[size_t(y_at * 200 / height * 320 + x * 320 / width)];
    };
    for (int row = 0; row < c.height; ++row)
      for (int x = 0; x < c.width; ++x)
        ASSERT_EQ(y[size_t(row) * c.width + x], ycbcr[colour(x, row, c.width, c.height)][0]) << x << "," << row;
    for (int row = 0; row < chroma_height; ++row)
      for (int x = 0; x < chroma_width; ++x) {
        uint8_t entry = colour(x, row, chroma_width, chroma_height);
        ASSERT_EQ(cb[size_t(row) * chroma_width + x], ycbcr[entry][1]) << x << "," << row;
        ASSERT_EQ(cr[size_t(row) * chroma_width + x], ycbcr[entry][2]) << x << "," << row;
      }
  }
}

}  // namespace
