// The real host on SDL's dummy video driver: the window follows the video mode, pictures are
// presented only when they change, keys and the close button reach the BIOS key buffer through
// the screen thread, SIGTERM is a key, Ctrl+Break and SIGINT stop with 255, and a video driver
// that cannot open a window ends the program with one line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>

#include "platform/keyboard.h"
#include "platform/bios_key_buffer.h"
#include "platform/machine.h"
#include "platform/machine_time.h"
#include "platform/pc_memory.h"
#include "platform/sdl/real_host.h"
#include "platform/sdl/screen_thread.h"
#include "platform/sdl/sdl_screen.h"
#include "platform/vga.h"

namespace {

constexpr double kPatienceSeconds = 5.0;

double WallSeconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Lets the machine run (presenting, taking input) for n retraces.
void RunRetraces(int n) {
  int64_t k = RetraceIndexAt(MachineNow());
  MachineWaitUntil(RetraceStartNs(k + n), false);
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

class RealHost : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    HostPowerOn("TEST SHOW  ");
  }
  void TearDown() override { BiosSetVideoMode(kBiosModeText80x25); }
  void OpenWindow() {
    BiosSetVideoMode(kBiosMode256Colour);
    ASSERT_TRUE(ScreenThreadWindowOpen());
  }
};

TEST_F(RealHost, TheWindowComesWithTheGraphicsModeAndGoesWithText) {
  EXPECT_FALSE(ScreenThreadWindowOpen());
  OpenWindow();
  ScreenWindowInfo info;
  ASSERT_TRUE(ScreenThreadWindowInfo(&info));
  EXPECT_STREQ(info.title, "Pictavo - TEST SHOW");
  // The dummy display is 1024 x 768: three times 320 x 240.
  EXPECT_EQ(info.w, 960);
  EXPECT_EQ(info.h, 720);
  EXPECT_FALSE(info.fullscreen);
  BiosSetVideoMode(kBiosModeText80x25);
  EXPECT_FALSE(ScreenThreadWindowOpen());
  BiosSetVideoMode(kBiosMode256Colour);
  EXPECT_TRUE(ScreenThreadWindowOpen());
}

TEST_F(RealHost, PresentsOnlyWhenTheFrameOrTheDacChanged) {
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

TEST_F(RealHost, KeysFromTheWindowReachTheBiosBufferInOrder) {
  OpenWindow();
  ASSERT_TRUE(ScreenInjectKey(SDL_SCANCODE_LSHIFT, KMOD_LSHIFT));  // a modifier alone: no key
  ASSERT_TRUE(ScreenInjectKey(SDL_SCANCODE_A, KMOD_LSHIFT));
  ASSERT_TRUE(ScreenInjectKey(SDL_SCANCODE_RETURN, KMOD_LALT));    // Alt+Enter: the window's own
  ASSERT_TRUE(ScreenInjectKey(SDL_SCANCODE_KP_ENTER, KMOD_RALT));
  ASSERT_TRUE(ScreenInjectKey(SDL_SCANCODE_F1, KMOD_NONE));
  ASSERT_TRUE(ScreenInjectKey(SDL_SCANCODE_KP_ENTER, KMOD_NONE));
  EXPECT_EQ(NextKey(), 0x1E41);
  EXPECT_EQ(NextKey(), 0x3B00);
  EXPECT_EQ(NextKey(), 0x1C0D);
  EXPECT_EQ(NextKey(0.3), 0);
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
  if (!ok) ADD_FAILURE() << (open ? "" : "no window; ") << "window " << info.w << "x" << info.h << (info.fullscreen ? " fullscreen" : " windowed");
  return ok;
}

TEST_F(RealHost, AltEnterTogglesTheDesktopFullscreen) {
  OpenWindow();
  ASSERT_TRUE(ScreenInjectKey(SDL_SCANCODE_RETURN, KMOD_LALT));
  EXPECT_TRUE(WindowBecomes([](const ScreenWindowInfo& i) { return i.fullscreen && i.w == 1024 && i.h == 768; }));
  ASSERT_TRUE(ScreenInjectKey(SDL_SCANCODE_KP_ENTER, KMOD_LALT));
  EXPECT_TRUE(WindowBecomes([](const ScreenWindowInfo& i) { return !i.fullscreen; }));
  EXPECT_EQ(NextKey(0.3), 0) << "Alt+Enter reached the show";
}

TEST_F(RealHost, AKeyEndsAWaitForInputEarly) {
  OpenWindow();
  int64_t start = MachineNow();
  ASSERT_TRUE(ScreenInjectKey(SDL_SCANCODE_SPACE, KMOD_NONE));
  MachineWaitUntil(start + 60 * kNsPerSecond, true);
  uint16_t word = 0;
  ASSERT_TRUE(KeyBufferPop(&word));
  EXPECT_EQ(word, 0x3920);
  EXPECT_LT(MachineNow() - start, 30 * kNsPerSecond);
}

TEST_F(RealHost, ClosingTheWindowIsAKey) {
  OpenWindow();
  ASSERT_TRUE(ScreenInjectClose());
  EXPECT_EQ(NextKey(), kKeyWordEscape);
}

TEST_F(RealHost, SigtermIsAKeyWithOrWithoutAWindow) {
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

TEST(RealHostBreak, CtrlPauseStopsWith255) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        HostPowerOn("BREAK");
        BiosSetVideoMode(kBiosMode256Colour);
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
        dup2(STDERR_FILENO, STDOUT_FILENO);
        setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
        HostPowerOn("NOWINDOW");
        BiosSetVideoMode(kBiosMode256Colour);
      },
      ::testing::ExitedWithCode(1), "Pictavo: cannot open a window: [^\n]*no-such-driver");
}

}  // namespace
