// The real host on SDL's dummy video driver, drawn both ways (the CPU scaler into the window
// surface, and the renderer's textures): the window follows the video mode and opens as
// PICTAVO_SCALE and PICTAVO_FULLSCREEN ask, pictures are presented only when they change and
// show the frame as the reference scaler does, keys and the close button reach the BIOS key
// buffer through the screen thread, SIGTERM is a key, Ctrl+Break and SIGINT stop with 255, and
// a video driver that cannot open a window ends the program with one line on standard error.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/bios_key_buffer.h"
#include "platform/machine.h"
#include "platform/machine_time.h"
#include "platform/pc_memory.h"
#include "platform/sdl/real_host.h"
#include "platform/sdl/screen_thread.h"
#include "platform/sdl/sdl_screen.h"
#include "platform/sdl/window_layout.h"
#include "platform/vga.h"
#include "tests/sdl/frame_change_steps.h"
#include "tests/sdl/reference_scaler.h"

namespace {

using window_test::RunRetraces;

constexpr double kPatienceSeconds = 5.0;

double WallSeconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The next key word from the BIOS buffer, or 0 when none came in time.
uint16_t NextKey(double seconds = kPatienceSeconds) {
  double until = WallSeconds() + seconds;
  uint16_t word = 0;
  while (!KeyBufferPop(&word)) {
    if (WallSeconds() > until) return 0;
    MachineWaitUntil(MachineNow() + 20'000'000, true);
  }
  return word;
}

// Runs the machine until the screen thread has made `count` presents, at most a few seconds.
bool PresentsReach(uint64_t count) {
  double until = WallSeconds() + kPatienceSeconds;
  while (ScreenPresentCount() < count) {
    if (WallSeconds() > until) return false;
    RunRetraces(1);
  }
  return true;
}

// Runs the machine until the presents stop coming (the last change is on the screen).
uint64_t SettledPresents() {
  uint64_t before;
  do {
    before = ScreenPresentCount();
    RunRetraces(10);
  } while (ScreenPresentCount() != before);
  return before;
}

// The way of drawing comes from PICTAVO_RENDERER, read when the window opens.
class RealHost : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("PICTAVO_RENDERER", GetParam(), 1);
    HostPowerOn("TEST SHOW  ");
  }
  void TearDown() override {
    BiosSetVideoMode(kBiosModeText80x25);
    unsetenv("PICTAVO_RENDERER");
  }
  void OpenWindow() {
    BiosSetVideoMode(kBiosMode256Colour);
    ASSERT_TRUE(ScreenThreadWindowOpen());
  }
};

TEST_P(RealHost, TheWindowComesWithTheGraphicsModeAndGoesWithText) {
  EXPECT_FALSE(ScreenThreadWindowOpen());
  OpenWindow();
  ScreenWindowInfo info;
  ASSERT_TRUE(ScreenThreadWindowInfo(&info));
  EXPECT_STREQ(info.title, "Pictavo - TEST SHOW");
  // The dummy display is 1024 x 768: three times 320 x 240.
  EXPECT_EQ(info.w, 960);
  EXPECT_EQ(info.h, 720);
  EXPECT_FALSE(info.fullscreen);
  EXPECT_STREQ(info.path, GetParam());
  BiosSetVideoMode(kBiosModeText80x25);
  EXPECT_FALSE(ScreenThreadWindowOpen());
  BiosSetVideoMode(kBiosMode256Colour);
  EXPECT_TRUE(ScreenThreadWindowOpen());
}

// The options only choose how the window opens; each case opens it afresh.
TEST_P(RealHost, TheWindowOpensAsTheEnvironmentAsks) {
  struct Case {
    const char* fullscreen;
    const char* scale;
    int w, h;
    bool full;
  } cases[] = {
      {nullptr, "2", 640, 480, false},
      {nullptr, "4", 1280, 960, false},
      {"1", nullptr, 1024, 768, true},
      {"0", "nonsense", 960, 720, false},
  };
  for (const Case& c : cases) {
    if (c.fullscreen) setenv("PICTAVO_FULLSCREEN", c.fullscreen, 1);
    if (c.scale) setenv("PICTAVO_SCALE", c.scale, 1);
    OpenWindow();
    unsetenv("PICTAVO_FULLSCREEN");
    unsetenv("PICTAVO_SCALE");
    ScreenWindowInfo info;
    ASSERT_TRUE(ScreenThreadWindowInfo(&info));
    EXPECT_EQ(info.w, c.w) << (c.scale ? c.scale : "") << (c.fullscreen ? c.fullscreen : "");
    EXPECT_EQ(info.h, c.h) << (c.scale ? c.scale : "") << (c.fullscreen ? c.fullscreen : "");
    EXPECT_EQ(info.fullscreen, c.full) << (c.scale ? c.scale : "") << (c.fullscreen ? c.fullscreen : "");
    BiosSetVideoMode(kBiosModeText80x25);
  }
}

TEST_P(RealHost, PresentsOnlyWhenTheFrameOrTheDacChanged) {
  OpenWindow();
  uint64_t idle = SettledPresents();
  RunRetraces(20);
  EXPECT_EQ(ScreenPresentCount(), idle) << "nothing changed, yet the window was redrawn";

  FarBytes(MakeFar(kGraphicsSegment, 320 * 100 + 160))[0] = 15;
  ASSERT_TRUE(PresentsReach(idle + 1)) << "a changed pixel was never presented";
  EXPECT_EQ(SettledPresents(), idle + 1);

  PortOut(kDacWriteIndexPort, 15);
  PortOut(kDacDataPort, 10);
  ASSERT_TRUE(PresentsReach(idle + 2)) << "a changed DAC entry was never presented";
  EXPECT_EQ(SettledPresents(), idle + 2);

  // Bytes past the 64000 of the frame are not displayed.
  FarBytes(MakeFar(kGraphicsSegment, 64000))[0] = 15;
  RunRetraces(20);
  EXPECT_EQ(ScreenPresentCount(), idle + 2);
}

TEST_P(RealHost, KeysFromTheWindowReachTheBiosBufferInOrder) {
  OpenWindow();
  ASSERT_TRUE(ScreenInjectKey(SDL_SCANCODE_LSHIFT, KMOD_LSHIFT));  // a modifier alone: no key
  ASSERT_TRUE(ScreenInjectKey(SDL_SCANCODE_A, KMOD_LSHIFT));
  ASSERT_TRUE(ScreenInjectKey(SDL_SCANCODE_RETURN, KMOD_LALT));  // Alt+Enter: the window's own
  ASSERT_TRUE(ScreenInjectKey(SDL_SCANCODE_KP_ENTER, KMOD_RALT));
  ASSERT_TRUE(ScreenInjectKey(SDL_SCANCODE_F1, KMOD_NONE));
  ASSERT_TRUE(ScreenInjectKey(SDL_SCANCODE_KP_ENTER, KMOD_NONE));
  EXPECT_EQ(NextKey(), 0x1E41);
  EXPECT_EQ(NextKey(), 0x3B00);
  EXPECT_EQ(NextKey(), 0x1C0D);
  EXPECT_EQ(NextKey(0.3), 0);
}

// The window's pixels against the reference for the frame and DAC of the machine now.
void ExpectWindowShowsTheFrame(const char* what) {
  SettledPresents();
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(ScreenThreadSnapshot(&pixels, &w, &h)) << what;
  uint32_t colours[256];
  const uint8_t* dac = DacLevels();
  for (int i = 0; i < 256; ++i)
    colours[i] = 0xFF000000u | uint32_t(DacLevelTo8Bit(dac[i * 3])) << 16 |
                 uint32_t(DacLevelTo8Bit(dac[i * 3 + 1])) << 8 | DacLevelTo8Bit(dac[i * 3 + 2]);
  std::vector<uint32_t> want = reference_scaler::Reference(FarBytes(MakeFar(kGraphicsSegment, 0)), colours, w, h);
  EXPECT_EQ(reference_scaler::FirstDifference(pixels, want, w), "") << what << " at " << w << "x" << h;
}

// The scaler's pixels are Pictavo's own, so they are held to the reference exactly.
class RealHostScaled : public RealHost {};

TEST_P(RealHostScaled, TheWindowShowsTheFrameAfterEveryKindOfChange) {
  OpenWindow();
  window_test::MakeEachKindOfChange(1000, 500, [](const char* what) { ExpectWindowShowsTheFrame(what); });
}

// The colour at the centre of each quadrant of the 4:3 picture, as 0xRRGGBB.
std::vector<uint32_t> QuadrantColours() {
  SettledPresents();
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  if (!ScreenThreadSnapshot(&pixels, &w, &h)) return {};
  PixelRect p = PictureRect(w, h);
  std::vector<uint32_t> out;
  for (int q = 0; q < 4; ++q) {
    int x = p.x + p.w / 4 + (q % 2) * p.w / 2, y = p.y + p.h / 4 + (q / 2) * p.h / 2;
    out.push_back(pixels[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF);
  }
  return out;
}

// Changes of a few rows or columns at a time, as effects make them, reach the screen however it is drawn.
TEST_P(RealHost, QuadrantsChangedColumnByColumnAndRowByRowShowTheirColours) {
  OpenWindow();
  PortOut(kDacWriteIndexPort, 1);
  for (uint8_t level : {63, 0, 0, 0, 63, 0, 0, 0, 63, 63, 63, 0}) PortOut(kDacDataPort, level);
  uint8_t* frame = FarBytes(MakeFar(kGraphicsSegment, 0));
  std::memset(frame, 1, 64000);
  EXPECT_EQ(QuadrantColours(), (std::vector<uint32_t>{0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000}));
  for (int x = 160; x < 320; ++x) {  // the right half, a column at a time
    for (int y = 0; y < 200; ++y) frame[y * 320 + x] = 2;
    if (x % 4 == 0) RunRetraces(1);
  }
  EXPECT_EQ(QuadrantColours(), (std::vector<uint32_t>{0xFF0000, 0x00FF00, 0xFF0000, 0x00FF00}));
  for (int y = 100; y < 200; ++y) {  // the bottom half, a row at a time
    std::memset(frame + y * 320, y % 2 ? 3 : 4, 320);
    if (y % 3 == 0) RunRetraces(1);
  }
  for (int y = 100; y < 200; ++y) std::memset(frame + y * 320, 3, 160), std::memset(frame + y * 320 + 160, 4, 160);
  EXPECT_EQ(QuadrantColours(), (std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00}));
}

// The window's state as the screen thread last saw it, once it satisfies the test.
bool WindowBecomes(bool (*wanted)(const ScreenWindowInfo&)) {
  double until = WallSeconds() + kPatienceSeconds;
  ScreenWindowInfo info{};
  bool open;
  while ((open = ScreenThreadWindowInfo(&info)) && !wanted(info)) {
    if (WallSeconds() > until) break;
    RunRetraces(1);
  }
  bool ok = open && wanted(info);
  if (!ok)
    ADD_FAILURE() << (open ? "" : "no window; ") << "window " << info.w << "x" << info.h
                  << (info.fullscreen ? " fullscreen" : " windowed");
  return ok;
}

TEST_P(RealHost, AltEnterTogglesTheDesktopFullscreen) {
  OpenWindow();
  ASSERT_TRUE(ScreenInjectKey(SDL_SCANCODE_RETURN, KMOD_LALT));
  EXPECT_TRUE(WindowBecomes([](const ScreenWindowInfo& i) { return i.fullscreen && i.w == 1024 && i.h == 768; }));
  ASSERT_TRUE(ScreenInjectKey(SDL_SCANCODE_KP_ENTER, KMOD_LALT));
  EXPECT_TRUE(WindowBecomes([](const ScreenWindowInfo& i) { return !i.fullscreen; }));
  EXPECT_EQ(NextKey(0.3), 0) << "Alt+Enter reached the show";
}

TEST_P(RealHost, AKeyEndsAWaitForInputEarly) {
  OpenWindow();
  int64_t start = MachineNow();
  ASSERT_TRUE(ScreenInjectKey(SDL_SCANCODE_SPACE, KMOD_NONE));
  MachineWaitUntil(start + 60 * kNsPerSecond, true);
  uint16_t word = 0;
  ASSERT_TRUE(KeyBufferPop(&word));
  EXPECT_EQ(word, 0x3920);
  EXPECT_LT(MachineNow() - start, 30 * kNsPerSecond);
}

TEST_P(RealHost, ClosingTheWindowIsAKey) {
  OpenWindow();
  ASSERT_TRUE(ScreenInjectClose());
  EXPECT_EQ(NextKey(), kKeyWordEscape);
}

TEST_P(RealHost, SigtermIsAKeyWithOrWithoutAWindow) {
  std::raise(SIGTERM);
  EXPECT_EQ(NextKey(), kKeyWordEscape);
  OpenWindow();
  std::raise(SIGTERM);
  EXPECT_EQ(NextKey(), kKeyWordEscape);
}

// The break ends the program with "^C" on standard output, which the death test reads on stderr.
void ReadKeysForEver() {
  dup2(STDERR_FILENO, STDOUT_FILENO);
  for (;;) ReadKey();
}

std::string PathName(const ::testing::TestParamInfo<const char*>& info) { return info.param; }
INSTANTIATE_TEST_SUITE_P(Drawn, RealHost, ::testing::Values("software", "texture"), PathName);
INSTANTIATE_TEST_SUITE_P(Drawn, RealHostScaled, ::testing::Values("software"), PathName);

TEST(RealHostBreak, CtrlPauseStopsWith255) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        HostPowerOn("BREAK");
        BiosSetVideoMode(kBiosMode256Colour);
        ScreenThreadWindowOpen();  // keys come from an open window
        ScreenInjectKey(SDL_SCANCODE_PAUSE, KMOD_LCTRL);
        ReadKeysForEver();
      },
      ::testing::ExitedWithCode(255), "\\^C");
}

TEST(RealHostBreak, SigintStopsWith255) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        HostPowerOn("BREAK");
        std::raise(SIGINT);
        ReadKeysForEver();
      },
      ::testing::ExitedWithCode(255), "\\^C");
}

TEST(RealHostNoWindow, OneLineNamingTheCauseAndExitCode1) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
        HostPowerOn("NOWINDOW");
        BiosSetVideoMode(kBiosMode256Colour);
        // The window opens while the program goes on; the machine's next waits learn the outcome.
        for (int i = 0; i < 1000; ++i) MachineIdle();
      },
      ::testing::ExitedWithCode(1), "Pictavo: cannot open a window: [^\n]*no-such-driver");
}

}  // namespace
