// Window title, default size, the 4:3 picture inside the window and the sharp upscale factors.
#include <gtest/gtest.h>

#include "platform/sdl/window_layout.h"

namespace {

// Each test walks a table of rows through one function of window_layout.h and checks what it
// writes through its out pointers or returns. The checks are EXPECTs with the inputs streamed in,
// so one failing row is named and the rows after it still run. No window is opened and the tests
// share no state, so their order is free.
TEST(WindowTitle, PictavoAndTheShowsName) {
  struct Case {
    const char* name;
    const char* title;
  } cases[] = {
      {"GALVORN", "Pictavo - GALVORN"},   {"GALVORN    ", "Pictavo - GALVORN"},
      {" MY SHOW ", "Pictavo - MY SHOW"}, {"", "Pictavo"},
      {"           ", "Pictavo"},         {nullptr, "Pictavo"},
  };
  for (const Case& c : cases) {
    char title[64];
    FormatWindowTitle(c.name, title, sizeof title);
    EXPECT_STREQ(title, c.title) << (c.name ? c.name : "(null)");
  }
}

TEST(WindowSize, LargestMultipleOf320By240ThatFits) {
  struct Case {
    int usable_w, usable_h, w, h;
  } cases[] = {
      {1024, 768, 960, 720},    {1920, 1080, 1280, 960}, {1920, 1040, 1280, 960}, {2560, 1440, 1920, 1440},
      {3840, 2160, 2880, 2160}, {640, 480, 640, 480},    {800, 600, 640, 480},    {639, 479, 640, 480},
      {320, 240, 640, 480},     {0, 0, 640, 480},
  };
  for (const Case& c : cases) {
    int w, h;
    // The smaller whole factor of the two sides decides: 1920x1080 holds 320 six times but 240
    // only four times, giving 1280x960. The factor never drops below 2, so even 0x0 gives 640x480.
    DefaultWindowSize(c.usable_w, c.usable_h, &w, &h);
    EXPECT_EQ(w, c.w) << c.usable_w << "x" << c.usable_h;
    EXPECT_EQ(h, c.h) << c.usable_w << "x" << c.usable_h;
  }
}

TEST(PictureRect, LargestFourByThreeCentredWithBars) {
  struct Case {
    int out_w, out_h;
    PixelRect rect;
  } cases[] = {
      {960, 720, {0, 0, 960, 720}},     {1920, 1080, {240, 0, 1440, 1080}}, {800, 800, {0, 100, 800, 600}},
      {1601, 1200, {0, 0, 1601, 1200}}, {641, 481, {0, 0, 641, 480}},       {0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The spare space is halved: 1920x1080 gives a 1440 wide picture with 240 on the left. Heights
    // round down, so 641x481 gives 480 rows and y stays 0.
    PixelRect r = PictureRect(c.out_w, c.out_h);
    EXPECT_EQ(r.x, c.rect.x) << c.out_w << "x" << c.out_h;
    EXPECT_EQ(r.y, c.rect.y) << c.out_w << "x" << c.out_h;
    EXPECT_EQ(r.w, c.rect.w) << c.out_w << "x" << c.out_h;
    EXPECT_EQ(r.h, c.rect.h) << c.out_w << "x" << c.out_h;
  }
}

TEST(UpscaleFactors, AtLeastThePictureWithinTheTextureLimit) {
  struct Case {
    int w, h, max_w, max_h, fx, fy;
  } cases[] = {
      {960, 720, 0, 0, 3, 4},         {1440, 1080, 0, 0, 5, 6},        {1600, 1200, 0, 0, 5, 6},
      {640, 480, 16384, 16384, 2, 3}, {3200, 2400, 2048, 2048, 6, 10}, {100, 75, 0, 0, 1, 1},
      {960, 720, 100, 100, 1, 1},
  };
  for (const Case& c : cases) {
    int fx, fy;
    // Factors round up from the 320x200 frame, so 960x720 gives 3 and 4 (720 / 200 = 3.6). A limit
    // of 0 means none; 2048 cuts 3200x2400 from 10 and 12 to 6 and 10, and the result is at least
    // 1.
    UpscaleFactors(PixelRect{0, 0, c.w, c.h}, c.max_w, c.max_h, &fx, &fy);
    EXPECT_EQ(fx, c.fx) << c.w << "x" << c.h << " within " << c.max_w;
    EXPECT_EQ(fy, c.fy) << c.w << "x" << c.h << " within " << c.max_w;
  }
}

}  // namespace
