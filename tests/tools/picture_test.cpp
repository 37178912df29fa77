// pictavo make from pictures of every format and shape: the frames the player will show, read
// back from the show file. A drawn disc must stay round on the 4:3 screen of tall pixels, the
// bars and every change through black must be black, and slides that play in one palette must
// have been given one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "platform/vga.h"
#include "tests/tools/picture_files.h"
#include "tests/tools/tools_fixture.h"
#include "tools/make_command.h"
#include "authoring/picture/picture.h"
#include "inspect/show_reader.h"

namespace {

using namespace tools;
using namespace authoring;
using namespace inspect;
using namespace tools_test;

struct Made {
  int code = 0;
  std::string err;
  std::vector<uint8_t> show;
};

Made MakeFrom(const TempDir& dir, const std::string& manifest) {
  WriteBytes(dir.Path("player"), FakePlayerTemplate());
  WriteText(dir.Path("show.toml"), manifest);
  std::ostringstream out, err;
  Made made;
  std::filesystem::remove_all(dir.Path("out"));
  made.code = RunMake(dir.Path("show.toml"), dir.Path("out"), dir.Path("player"), false, out, err);
  made.err = err.str();
  if (made.code == kExitOk) made.show = ReadBytes(dir.Path("out/PICS.exe"));
  return made;
}

struct Box {
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;  // inclusive
  int Width() const { return x1 - x0 + 1; }
  int Height() const { return y1 - y0 + 1; }
};

// A slide's frame with its palette in 6-bit levels.
struct Shown {
  std::vector<uint8_t> pixels;
  const uint8_t* palette;
  const uint8_t* Colour(int x, int y) const { return palette + 3 * pixels[size_t(y) * 320 + size_t(x)]; }
  bool Black(int x, int y) const {
    const uint8_t* c = Colour(x, y);
    return c[0] == 0 && c[1] == 0 && c[2] == 0;
  }
  bool Red(int x, int y) const {
    const uint8_t* c = Colour(x, y);
    return c[0] >= 16 && c[1] < c[0] && c[2] < c[0];
  }
  Box RedBox() const {
    Box b;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        if (Red(x, y)) b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y)};
    return b;
  }
};

Shown SlideShown(const std::vector<uint8_t>& show, const ShowInspection& info, int slide) {
  const SlideInfo& s = info.slides[size_t(slide - 1)];
  Shown shown;
  shown.pixels = DecodeSlide(show, s);
  shown.pixels.resize(64000);
  shown.palette = s.record.Palette.levels;
  return shown;
}

struct PictureCase {
  const char* label;
  Encoding encoding;
  uint32_t width, height;
  const char* fit;
  bool transparent = false;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.label; }

class PictureToSlide : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureToSlide, FillsTheScreenAsTheFitSaysWithARoundDiscAndBlackBars) {
  const PictureCase& c = GetParam();
  TempDir dir;
  const std::string file = std::string("picture") + EncodingExtension(c.encoding);
  WriteBytes(dir.Path(file), Encode(DrawDisc(c.width, c.height, c.transparent), c.encoding));
  Made made = MakeFrom(dir, "name = \"PICS\"\n[[slides]]\nimage = \"" + file + "\"\nfit = \"" + c.fit + "\"\n");
  ASSERT_EQ(made.code, kExitOk) << made.err;
  ShowInspection info = InspectShow(made.show);
  ASSERT_EQ(info.slides.size(), 1u);
  EXPECT_EQ(info.slides[0].pixels, 64000u);
  Shown shown = SlideShown(made.show, info, 1);
  // A change through black draws colour 0.
  ASSERT_EQ(shown.palette[0] | shown.palette[1] | shown.palette[2], 0);

  // Where the picture lands, worked out in the square units of the 4:3 display (320 x 240).
  const double w = c.width, h = c.height;
  double shown_w = 320, shown_h = 200, disc_w = 0, disc_h = 0;
  const double disc = kDiscShare * std::min(w, h);
  if (std::string(c.fit) == "contain") {
    double scale = std::min(320 / w, 240 / h);
    shown_w = w * scale;
    shown_h = h * scale / 1.2;
    disc_w = disc * scale;
    disc_h = disc * scale / 1.2;
  } else if (std::string(c.fit) == "cover") {
    double scale = std::max(320 / w, 240 / h);
    disc_w = disc * scale;
    disc_h = disc * scale / 1.2;
  } else {
    disc_w = disc * 320 / w;
    disc_h = disc * 200 / h;
  }
  // A disc taller than the part that cover keeps is cut at the screen's edges.
  disc_w = std::min(disc_w, 320.0);
  disc_h = std::min(disc_h, 200.0);
  // The bars, to a pixel: no colour but 0 beyond the picture's edges.
  const double left = (320 - shown_w) / 2, top = (200 - shown_h) / 2;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      bool bar = x + 1 < left - 1 || x > left + shown_w + 1 || y + 1 < top - 1 || y > top + shown_h + 1;
      if (bar) {
        ASSERT_EQ(shown.pixels[size_t(y) * 320 + size_t(x)], 0) << "bar pixel " << x << "," << y;
      }
    }
  if (!c.transparent) {
    // The picture reaches the bars: its outermost rows and columns are not black.
    const int x0 = int(std::ceil(left)), x1 = int(left + shown_w) - 1;
    const int y0 = int(std::ceil(top)), y1 = int(top + shown_h) - 1;
    EXPECT_FALSE(shown.Black(x0 + (x1 - x0) / 8, y0)) << "top row";
    EXPECT_FALSE(shown.Black(x0 + (x1 - x0) / 8, y1)) << "bottom row";
    EXPECT_FALSE(shown.Black(x0, y0 + (y1 - y0) / 8)) << "left column";
    EXPECT_FALSE(shown.Black(x1, y1 - (y1 - y0) / 8)) << "right column";
  }
  if (c.encoding != Encoding::PngGrey) {
    Box red = shown.RedBox();
    // Within a pixel; a picture scaled up blurs each edge over half of one of its own pixels.
    const double tolerance = std::max(1.0, 0.5 * 320 / w);
    EXPECT_NEAR(red.Width(), disc_w, tolerance) << "disc width";
    EXPECT_NEAR(red.Height(), disc_h, tolerance) << "disc height";
    EXPECT_NEAR((red.x0 + red.x1) / 2.0, 159.5, 1.0);
    EXPECT_NEAR((red.y0 + red.y1) / 2.0, 99.5, 1.0);
  } else {
    for (int i = 0; i < 256; ++i)
      EXPECT_TRUE(shown.palette[3 * i] == shown.palette[3 * i + 1] && shown.palette[3 * i] == shown.palette[3 * i + 2])
          << "colour " << i << " of a grey picture";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PictureToSlide,
    ::testing::Values(PictureCase{"RgbPngFourByThreeFillsTheScreen", Encoding::PngRgb, 640, 480, "contain"},
                      PictureCase{"RgbPngWideHasBarsAboveAndBelow", Encoding::PngRgb, 900, 400, "contain"},
                      PictureCase{"RgbPngTallHasBarsLeftAndRight", Encoding::PngRgb, 300, 600, "contain"},
                      PictureCase{"SixteenBitRgbaPng", Encoding::PngRgba16, 500, 500, "contain"},
                      PictureCase{"TransparentPngOverBlack", Encoding::PngRgba16, 400, 400, "contain", true},
                      PictureCase{"GreyPng", Encoding::PngGrey, 400, 300, "contain"},
                      PictureCase{"IndexedPngOfAnotherSize", Encoding::PngIndexed, 640, 400, "contain"},
                      PictureCase{"SmallPictureScaledUp", Encoding::PngRgb, 80, 60, "contain"},
                      PictureCase{"JpegPhotoSize", Encoding::Jpeg, 1600, 1200, "contain"},
                      PictureCase{"JpegLargeDecodedSmaller", Encoding::Jpeg, 4000, 2250, "contain"},
                      PictureCase{"JpegTall", Encoding::Jpeg, 720, 1280, "contain"},
                      PictureCase{"Gif", Encoding::Gif, 320, 240, "contain"},
                      PictureCase{"Bmp", Encoding::Bmp, 500, 250, "contain"},
                      PictureCase{"WebpLossless", Encoding::WebpLossless, 800, 450, "contain"},
                      PictureCase{"WebpLossyWithAlpha", Encoding::WebpLossy, 600, 600, "contain", true},
                      PictureCase{"CoverCropsTheWideSides", Encoding::PngRgb, 1000, 400, "cover"},
                      PictureCase{"CoverCropsTheTallEnds", Encoding::Jpeg, 600, 1000, "cover"},
                      PictureCase{"StretchSqueezes", Encoding::PngRgb, 600, 600, "stretch"}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(PictureToSlide, CoverKeepsThePartTheGravityNames) {
  TempDir dir;
  // A wide picture, its disc in the left half: centre gravity cuts through it, left keeps it whole.
  Drawing d = DrawDisc(400, 100);
  Drawing wide{1200, 300, std::vector<uint8_t>(1200 * 300 * 4)};
  for (uint32_t y = 0; y < 300; ++y)
    for (uint32_t x = 0; x < 1200; ++x) {
      const uint8_t* from = &d.rgba[(size_t(y / 3) * 400 + std::min<uint32_t>(x, 399)) * 4];
      std::memcpy(&wide.rgba[(size_t(y) * 1200 + x) * 4], x < 400 ? from : &d.rgba[(size_t(y / 3) * 400) * 4], 4);
    }
  WriteBytes(dir.Path("wide.png"), Encode(wide, Encoding::PngRgb));
  for (auto [gravity, disc_seen] : {std::pair{"left", true}, std::pair{"right", false}}) {
    Made made = MakeFrom(dir, std::string("name = \"PICS\"\n[[slides]]\nimage = \"wide.png\"\nfit = \"cover\"\n"
                                          "gravity = \"") +
                                  gravity + "\"\n");
    ASSERT_EQ(made.code, kExitOk) << made.err;
    ShowInspection info = InspectShow(made.show);
    Box red = SlideShown(made.show, info, 1).RedBox();
    EXPECT_EQ(red.x1 >= 0, disc_seen) << gravity;
  }
}

TEST(PictureToSlide, SlidesThatPlayInOnePaletteAreGivenOne) {
  TempDir dir;
  // Four pictures of different colours: red, green, blue and yellow discs on grey.
  const uint8_t colours[4][3] = {{230, 20, 20}, {20, 200, 20}, {20, 20, 230}, {230, 230, 20}};
  for (int i = 0; i < 4; ++i) {
    Drawing d = DrawDisc(400, 300);
    for (size_t p = 0; p < d.rgba.size(); p += 4)
      if (d.rgba[p] == 230 && d.rgba[p + 1] == 20)
        std::memcpy(&d.rgba[p], colours[i], 3);
      else
        d.rgba[p] = d.rgba[p + 1] = d.rgba[p + 2] = uint8_t(60 + (p / 4 / 400) % 100);
    WriteBytes(dir.Path("p" + std::to_string(i) + ".png"), Encode(d, Encoding::PngRgb));
  }
  auto slide = [](int picture, const std::string& extra) {
    return "[[slides]]\nimage = \"p" + std::to_string(picture) + ".png\"\n" + extra;
  };
  // 1 -> 2 -> 3 directly; 4 through black, alone; 5 and 6 share "A" without a direct change.
  Made made = MakeFrom(dir, "name = \"PICS\"\n" + slide(0, "direct = true\n") + slide(1, "direct = true\n") +
                                slide(2, "") + slide(3, "") + slide(0, "palette = \"shared:A\"\n") + slide(3, "") +
                                slide(2, "palette = \"shared:A\"\n"));
  ASSERT_EQ(made.code, kExitOk) << made.err;
  ShowInspection info = InspectShow(made.show);
  ASSERT_EQ(info.slides.size(), 7u);
  auto palette = [&](int number) {
    const uint8_t* p = info.slides[size_t(number - 1)].record.Palette.levels;
    return std::vector<uint8_t>(p, p + 768);
  };
  EXPECT_EQ(palette(1), palette(2));
  EXPECT_EQ(palette(2), palette(3));
  EXPECT_NE(palette(1), palette(4));
  EXPECT_EQ(palette(5), palette(7));
  EXPECT_NE(palette(5), palette(6));
  // Each picture keeps its own colour in the shared palette: the disc's middle, in 6-bit levels.
  const int expected[7] = {0, 1, 2, 3, 0, 3, 2};
  for (int s = 1; s <= 7; ++s) {
    Shown shown = SlideShown(made.show, info, s);
    const uint8_t* got = shown.Colour(160, 100);
    const uint8_t* want = colours[expected[s - 1]];
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(DacLevelTo8Bit(got[k]), want[k], 12) << "slide " << s << " channel " << k;
    EXPECT_EQ(shown.palette[0] | shown.palette[1] | shown.palette[2], 0) << s;
  }
  // No direct change in this show meets a palette other than its own, so info has nothing to say.
  for (const ShowNote& note : info.notes) EXPECT_EQ(note.message.find("palette"), std::string::npos) << note.message;
}

TEST(PictureToSlide, TheLastSlidesDirectChangeJoinsTheFirstSlidesPalette) {
  TempDir dir;
  WriteBytes(dir.Path("a.png"), Encode(DrawDisc(320, 240), Encoding::PngRgb));
  WriteBytes(dir.Path("b.jpg"), Encode(DrawDisc(240, 320), Encoding::Jpeg));
  Made made = MakeFrom(dir,
                       "name = \"PICS\"\n[[slides]]\nimage = \"a.png\"\n[[slides]]\nimage = \"b.jpg\"\n"
                       "[[slides]]\nimage = \"b.jpg\"\ndirect = true\n");
  ASSERT_EQ(made.code, kExitOk) << made.err;
  ShowInspection info = InspectShow(made.show);
  EXPECT_EQ(0, std::memcmp(info.slides[0].record.Palette.levels, info.slides[2].record.Palette.levels, 768));
  EXPECT_NE(0, std::memcmp(info.slides[0].record.Palette.levels, info.slides[1].record.Palette.levels, 768));
}

// A JPEG with an EXIF block of one entry, the orientation, behind its start marker.
std::vector<uint8_t> WithOrientation(std::vector<uint8_t> jpeg, uint16_t orientation) {
  std::vector<uint8_t> exif = {'E',  'x',  'i', 'f', 0, 0, 'I', 'I', 42,
                               0,    8,    0,   0,   0,  // TIFF header
                               1,    0,                  // one entry
                               0x12, 0x01, 3,   0,   1, 0, 0,   0,   uint8_t(orientation),
                               0,    0,    0,   0,   0, 0, 0};  // no next directory
  const size_t length = exif.size() + 2;
  std::vector<uint8_t> segment = {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length)};
  segment.insert(segment.end(), exif.begin(), exif.end());
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  return jpeg;
}

TEST(PictureToSlide, AJpegIsTurnedUprightAsItsExifOrientationSays) {
  TempDir dir;
  // Red left, blue right as stored; orientation 6 means the camera was turned a quarter to the
  // right, so upright the picture is tall with red on top; 8 the other way, red below.
  Drawing d{480, 240, std::vector<uint8_t>(480 * 240 * 4, 255)};
  for (size_t i = 0; i < d.rgba.size(); i += 4) {
    bool left = (i / 4) % 480 < 240;
    d.rgba[i] = left ? 230 : 20, d.rgba[i + 1] = 20, d.rgba[i + 2] = left ? 20 : 230;
  }
  const std::vector<uint8_t> jpeg = Encode(d, Encoding::Jpeg);
  for (auto [orientation, red_on_top] : {std::pair{6, true}, std::pair{8, false}}) {
    WriteBytes(dir.Path("turned.jpg"), WithOrientation(jpeg, uint16_t(orientation)));
    Made made = MakeFrom(dir, "name = \"PICS\"\n[[slides]]\nimage = \"turned.jpg\"\n");
    ASSERT_EQ(made.code, kExitOk) << made.err;
    ShowInspection info = InspectShow(made.show);  // the frame's palette lives in it
    Shown shown = SlideShown(made.show, info, 1);
    // Tall: 120 x 200 in the middle of the screen, bars beside it.
    EXPECT_EQ(shown.pixels[100 * 320 + 20], 0) << orientation;
    EXPECT_EQ(shown.Red(160, 20), red_on_top) << orientation;
    EXPECT_EQ(shown.Red(160, 180), !red_on_top) << orientation;
  }
}

// Colour numbers of a drawn slide are kept, only renumbered so that colour 0 is black.
TEST(MoveBlackToColourZero, KeepsEveryPixelsColour) {
  struct Case {
    const char* label;
    int black_at;  // -1: no black entry
    int used;      // entries the pixels use, from 0 on
    bool colours_kept;
  };
  for (const Case& c : {Case{"BlackElsewhere", 77, 200, true}, Case{"NoBlackButRoom", -1, 120, true},
                        Case{"NoBlackNoRoom", -1, 256, false}}) {
    picture::Frame frame;
    for (int i = 0; i < 256; ++i)
      for (int k = 0; k < 3; ++k)
        frame.palette[size_t(3 * i + k)] = uint8_t(i == c.black_at ? 0 : 1 + (i * (k + 3)) % 62);
    for (size_t p = 0; p < frame.pixels.size(); ++p) frame.pixels[p] = uint8_t((p * 7) % size_t(c.used));
    picture::Frame before = frame;
    ASSERT_TRUE(picture::MoveBlackToColourZero(&frame)) << c.label;
    EXPECT_TRUE(picture::IsBlack(frame.palette, 0)) << c.label;
    size_t changed = 0;
    for (size_t p = 0; p < frame.pixels.size(); ++p)
      for (int k = 0; k < 3; ++k)
        if (frame.palette[size_t(3 * frame.pixels[p] + k)] != before.palette[size_t(3 * before.pixels[p] + k)]) {
          ++changed;
          break;
        }
    if (c.colours_kept) EXPECT_EQ(changed, 0u) << c.label;
    // With every entry in use, only the pixels of one of the two nearest colours change.
    else
      EXPECT_LE(changed, frame.pixels.size() / 256 + 1) << c.label;
    EXPECT_FALSE(picture::MoveBlackToColourZero(&frame)) << c.label << ": already black";
  }
}

// The chunks of a PNG, to damage one on purpose.
struct Chunk {
  size_t at, length;
  std::string type;
};
std::vector<Chunk> Chunks(const std::vector<uint8_t>& png) {
  std::vector<Chunk> chunks;
  for (size_t at = 8; at + 12 <= png.size();) {
    size_t length = size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 | png[at + 3];
    chunks.push_back({at, length, std::string(png.begin() + long(at) + 4, png.begin() + long(at) + 8)});
    at += 12 + length;
  }
  return chunks;
}

TEST(DamagedPicture, IsRefusedInOneLineThatNamesTheFile) {
  TempDir dir;
  const std::vector<uint8_t> png = Encode(DrawDisc(400, 300), Encoding::PngRgb);
  const std::vector<uint8_t> jpeg = Encode(DrawDisc(400, 300), Encoding::Jpeg);
  std::vector<Chunk> chunks = Chunks(png);
  ASSERT_EQ(chunks.back().type, "IEND");
  const Chunk last_idat = chunks[chunks.size() - 2];
  ASSERT_EQ(last_idat.type, "IDAT");
  struct Case {
    const char* label;
    std::string file;
    std::vector<uint8_t> bytes;
    const char* why;
  };
  std::vector<uint8_t> bad_crc = png, no_iend = png, cut_iend = png, cut = png, cut_jpeg = jpeg;
  bad_crc[last_idat.at + 8 + last_idat.length] ^= 0x55;
  no_iend.resize(chunks.back().at);
  cut_iend.resize(png.size() - 2);
  cut.resize(last_idat.at + 8 + last_idat.length / 2);
  cut_jpeg.resize(jpeg.size() / 2);
  for (const Case& c :
       {Case{"LastIdatChecksum", "crc.png", bad_crc, "a damaged PNG file"},
        Case{"NoIend", "noend.png", no_iend, "a damaged PNG file"},
        Case{"IendCut", "cutend.png", cut_iend, "a damaged PNG file"},
        Case{"CutInTheData", "cut.png", cut, "a damaged PNG file"},
        Case{"JpegCut", "cut.jpg", cut_jpeg, "a damaged JPEG file: the file ends before the picture does\n"},
        Case{"Empty", "empty.png", {}, "the file is empty"}}) {
    WriteBytes(dir.Path(c.file), c.bytes);
    Made made = MakeFrom(dir, "name = \"PICS\"\n[[slides]]\nimage = \"" + c.file + "\"\n");
    EXPECT_EQ(made.code, kExitBadInput) << c.label;
    EXPECT_NE(made.err.find(dir.Path(c.file) + ": " + c.why), std::string::npos) << c.label << ": " << made.err;
    EXPECT_EQ(std::count(made.err.begin(), made.err.end(), '\n'), 1) << c.label << ": " << made.err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path("out"))) << c.label;
  }
  // The undamaged files are taken, and so is a JPEG whose only fault is in its EXIF block.
  WriteBytes(dir.Path("whole.png"), png);
  EXPECT_EQ(MakeFrom(dir, "name = \"PICS\"\n[[slides]]\nimage = \"whole.png\"\n").code, kExitOk);
  std::vector<uint8_t> bad_exif = WithOrientation(jpeg, 6);
  bad_exif[4 + 2 + 6] = 'X';  // "XI*": no TIFF header
  WriteBytes(dir.Path("exif.jpg"), bad_exif);
  Made made = MakeFrom(dir, "name = \"PICS\"\n[[slides]]\nimage = \"exif.jpg\"\n");
  EXPECT_EQ(made.code, kExitOk) << made.err;
}

}  // namespace
