// The CPU scaler against a plain reference that builds the nearest-neighbour blow-up as an image
// of its own and samples it bilinearly pixel by pixel: equal on a table of window sizes (whole
// factors, other sizes, 4:3 and not, smaller than the frame), for whole pictures and for the
// bands that a step of each effect redraws.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/screen_changes.h"
#include "platform/sdl/picture_scaler.h"
#include "platform/sdl/window_layout.h"
#include "tests/sdl/reference_scaler.h"

namespace {

using namespace reference_scaler;

struct Size {
  int w, h;
};
const Size kSizes[] = {
    {640, 480},  {960, 720},   {1920, 1440},  // whole multiples of 320 x 240
    {1024, 768}, {800, 600},   {1366, 1024},  // 4:3 between multiples
    {1280, 720}, {1000, 1000}, {641, 479},    // bars at the sides or above and below
    {300, 180},  {37, 23},                    // smaller than the frame
};

// What one step of an effect does to the frame.
struct Step {
  const char* what;
  std::function<void(uint8_t*)> change;
};
const Step kSteps[] = {
    {"a column",
     [](uint8_t* f) {
       for (int y = 0; y < 200; ++y) f[y * 320 + 213] ^= 0x5A;
     }},
    {"the first and last columns",
     [](uint8_t* f) {
       for (int y = 0; y < 200; ++y) f[y * 320] ^= 1, f[y * 320 + 319] ^= 1;
     }},
    {"a row",
     [](uint8_t* f) {
       for (int x = 0; x < 320; ++x) f[77 * 320 + x] ^= 0x33;
     }},
    {"rows and columns",
     [](uint8_t* f) {
       for (int x = 0; x < 320; ++x) f[0 * 320 + x] ^= 7, f[199 * 320 + x] ^= 7, f[101 * 320 + x] ^= 7;
       for (int y = 0; y < 200; ++y) f[y * 320 + 64] ^= 9, f[y * 320 + 65] ^= 9, f[y * 320 + 250] ^= 9;
     }},
    {"a box edge",
     [](uint8_t* f) {
       for (int x = 40; x < 280; ++x) f[40 * 320 + x] ^= 2, f[159 * 320 + x] ^= 2;
       for (int y = 40; y < 160; ++y) f[y * 320 + 40] ^= 2, f[y * 320 + 279] ^= 2;
     }},
    {"a sweep of 900 bytes",
     [](uint8_t* f) {
       for (int i = 30000; i < 30900; ++i) f[i] ^= 0x11;
     }},
    {"one byte", [](uint8_t* f) { f[123 * 320 + 45] ^= 0xFF; }},
    {"every 13th byte",
     [](uint8_t* f) {
       for (int i = 4; i < 64000; i += 13) f[i] ^= 0x40;
     }},
};

// Every build of the scaler's loops that this processor runs.
class PictureScalerLanes : public ::testing::TestWithParam<ScalerLanes> {};

TEST_P(PictureScalerLanes, EqualsTheReferenceForWholePicturesAndChangedBands) {
  if (!ScalerLanesRun(GetParam())) GTEST_SKIP() << "this processor lacks these lanes";
  std::mt19937 random(1995);
  std::vector<uint8_t> frame(kFrameBytes);
  for (uint8_t& b : frame) b = uint8_t(random());
  uint32_t colours[256];
  for (uint32_t& c : colours) c = 0xFF000000u | (random() & 0xFFFFFF);
  for (const Size& size : kSizes) {
    SCOPED_TRACE(::testing::Message() << size.w << "x" << size.h);
    PictureScaler scaler;
    FitPictureScaler(&scaler, size.w, size.h, GetParam());
    std::vector<uint32_t> window(size_t(size.w) * size_t(size.h), 0x12345678u);
    std::vector<PixelRect> drawn;
    DrawPicture(&scaler, frame.data(), colours, kBlack, nullptr, window.data(), size.w, &drawn);
    ASSERT_EQ(FirstDifference(window, Reference(frame.data(), colours, size.w, size.h), size.w), "") << "whole picture";
    std::vector<uint8_t> now = frame;
    ScreenChangesReset();
    ScreenChangesTake(now.data());
    for (const Step& step : kSteps) {
      step.change(now.data());
      const ScreenChanges& changes = ScreenChangesTake(now.data());
      ASSERT_TRUE(changes.any && !changes.all) << step.what;
      drawn.clear();
      DrawPicture(&scaler, now.data(), colours, kBlack, &changes, window.data(), size.w, &drawn);
      ASSERT_EQ(FirstDifference(window, Reference(now.data(), colours, size.w, size.h), size.w), "") << step.what;
      // What was drawn lies inside the picture and was handed on as rectangles.
      for (const PixelRect& r : drawn) {
        EXPECT_GE(r.x, scaler.picture.x) << step.what;
        EXPECT_GE(r.y, scaler.picture.y) << step.what;
        EXPECT_LE(r.x + r.w, scaler.picture.x + scaler.picture.w) << step.what;
        EXPECT_LE(r.y + r.h, scaler.picture.y + scaler.picture.h) << step.what;
      }
    }
  }
}

std::string LanesName(const ::testing::TestParamInfo<ScalerLanes>& lanes) {
  switch (lanes.param) {
    case ScalerLanes::kAvx2: return "Avx2";
    case ScalerLanes::kAvx512: return "Avx512";
    case ScalerLanes::kPlain: break;
  }
  return "Plain";
}

INSTANTIATE_TEST_SUITE_P(Each, PictureScalerLanes,
                         ::testing::Values(ScalerLanes::kPlain, ScalerLanes::kAvx2, ScalerLanes::kAvx512), LanesName);

TEST(PictureScaler, AColumnRedrawsANarrowBandAndARowAShortOne) {
  PictureScaler scaler;
  FitPictureScaler(&scaler, 1024, 768);
  std::vector<uint8_t> frame(kFrameBytes, 1);
  uint32_t colours[256] = {};
  std::vector<uint32_t> window(1024 * 768);
  ScreenChanges changes{};
  changes.any = true;
  changes.columns[100] = true;
  std::vector<PixelRect> drawn;
  DrawPicture(&scaler, frame.data(), colours, kBlack, &changes, window.data(), 1024, &drawn);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_LE(drawn[0].w, 5);  // 1024 / 320 = 3.2 pixels a column, one more on each side to blend
  EXPECT_EQ(drawn[0].h, 768);
  changes.columns[100] = false;
  changes.rows[50] = changes.rows[51] = true;
  drawn.clear();
  DrawPicture(&scaler, frame.data(), colours, kBlack, &changes, window.data(), 1024, &drawn);
  ASSERT_EQ(drawn.size(), 1u) << "neighbouring rows make one band";
  EXPECT_EQ(drawn[0].w, 1024);
  EXPECT_LE(drawn[0].h, 10);
}

TEST(PictureScaler, BlendingIsPerChannelAndExactAtTheEnds) {
  EXPECT_EQ(BlendPixels(0xFF00FF00u, 0x00FF00FFu, 0), 0xFF00FF00u);
  EXPECT_EQ(BlendPixels(0xFF00FF00u, 0x00FF00FFu, 128), 0x80808080u);
  EXPECT_EQ(BlendPixels(0xFFFFFFFFu, 0xFFFFFFFFu, 77), 0xFFFFFFFFu);
  for (uint32_t a : {0x00000000u, 0x12345678u, 0xFEDCBA98u})
    for (uint32_t b : {0xFFFFFFFFu, 0x0F0F0F0Fu})
      for (int w : {1, 64, 200, 255})
        EXPECT_EQ(BlendPixels(a, b, uint32_t(w)), Mix(a, b, w)) << a << " " << b << " " << w;
}

}  // namespace
