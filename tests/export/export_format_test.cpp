// The export sink's pure pieces: output names to formats and patterns, frame file names, and
// the DAC's levels in 8 bits with whole and fractional enlargement.
#include <gtest/gtest.h>

#include <vector>

#include "platform/export/export_format.h"
#include "platform/export/frame_colours.h"

namespace {

using namespace exporter;

TEST(ExportFormat, TheOutputNameChoosesTheFormat) {
  struct Case {
    const char* output;
    bool ok;
    Format format;
    const char* pattern;
  };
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
  EXPECT_EQ(FrameFileName("a%1/b-%03d-x.png", 7), "a%1/b-007-x.png");
}

TEST(FrameColours, LevelsBecomeEightBitsAndPixelsRepeatWhenEnlarged) {
  uint8_t dac[768] = {};
  dac[0] = 63, dac[1] = 32, dac[2] = 1;
  uint8_t rgb[768];
  DacColours(dac, rgb);
  EXPECT_EQ(rgb[0], 255);  // not 252
  EXPECT_EQ(rgb[1], 130);
  EXPECT_EQ(rgb[2], 4);

  std::vector<uint8_t> frame(64000);
  for (int i = 0; i < 64000; ++i) frame[size_t(i)] = uint8_t(i % 320 + i / 320);
  std::vector<uint8_t> big(640 * 400);
  ScaleIndexed(frame.data(), 640, 400, big.data());
  EXPECT_EQ(big[0], frame[0]);
  EXPECT_EQ(big[1], frame[0]);
  EXPECT_EQ(big[640], frame[0]);
  EXPECT_EQ(big[2 * 640 * 3 + 2 * 5], frame[320 * 3 + 5]);
  // 1440 x 1080: columns 4 or 5 wide and rows 5 or 6 high, each from the nearest source pixel.
  std::vector<uint8_t> wide(1440 * 1080);
  ScaleIndexed(frame.data(), 1440, 1080, wide.data());
  EXPECT_EQ(wide[size_t(1079) * 1440 + 1439], frame[63999]);
  EXPECT_EQ(wide[size_t(540) * 1440 + 720], frame[100 * 320 + 160]);
}

}  // namespace
