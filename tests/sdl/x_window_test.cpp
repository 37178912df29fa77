// The window host drawing by the CPU scaler on a real X server (a private Xvfb): what the server
// shows in the window, read back from another connection, is the reference picture after every
// kind of change, so the rectangles handed to the server cover every changed pixel and the
// shared image's pixels are in the server's format.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/machine_time.h"
#include "platform/pc_memory.h"
#include "platform/sdl/real_host.h"
#include "platform/sdl/screen_thread.h"
#include "platform/sdl/sdl_screen.h"
#include "platform/vga.h"
#include "tests/sdl/frame_change_steps.h"
#include "tests/sdl/reference_scaler.h"
#include "tests/support/private_xvfb.h"

namespace {

using window_test::RunRetraces;

constexpr double kPatienceSeconds = 10.0;
constexpr char kTitle[] = "Pictavo - X WINDOW";

double WallSeconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void SettlePresents() {
  uint64_t before;
  do {
    before = ScreenPresentCount();
    RunRetraces(10);
  } while (ScreenPresentCount() != before);
}

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

Window FindWindow(Display* display) {
  Window root = DefaultRootWindow(display), parent, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(display, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(display, children[i], &name) && name) {
        if (std::strcmp(name, kTitle) == 0) found = children[i];
        XFree(name);
      }
    }
    if (children) XFree(children);
  }
  return found;
}

// The window as the server shows it, as opaque ARGB.
std::vector<uint32_t> ServerPixels(Display* display, Window window, int* w, int* h) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(display, window, &a)) return {};
  XImage* image = XGetImage(display, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
  if (!image) return {};
  *w = a.width;
  *h = a.height;
  std::vector<uint32_t> out(size_t(a.width) * size_t(a.height));
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      out[size_t(y) * size_t(a.width) + size_t(x)] = 0xFF000000u | uint32_t(XGetPixel(image, x, y) & 0xFFFFFF);
  XDestroyImage(image);
  return out;
}

class XWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.Start("1024x768x24")) GTEST_SKIP() << "Xvfb cannot be started";
    setenv("DISPLAY", server_.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("PICTAVO_RENDERER", "software", 1);
    setenv("PICTAVO_STATUS_OBJECT", status_.c_str(), 1);
    display_ = XOpenDisplay(server_.display().c_str());
    ASSERT_NE(display_, nullptr);
    XSetErrorHandler(IgnoreXErrors);
    HostPowerOn("X WINDOW");
    BiosSetVideoMode(kBiosMode256Colour);
    ASSERT_TRUE(ScreenThreadWindowOpen());
    double until = WallSeconds() + kPatienceSeconds;
    while (!(window_ = FindWindow(display_)) && WallSeconds() < until) RunRetraces(1);
    ASSERT_NE(window_, 0u);
  }
  void TearDown() override {
    ScreenThreadQuit();
    shm_unlink(status_.c_str());
    if (display_) XCloseDisplay(display_);
  }

  // The server's window against the reference for the machine's frame and DAC now; the server
  // takes the player's requests in its own time, so it is given a few seconds to catch up.
  void ExpectTheServerShowsTheFrame(const char* what) {
    SettlePresents();
    uint32_t colours[256];
    const uint8_t* dac = DacLevels();
    for (int i = 0; i < 256; ++i)
      colours[i] = 0xFF000000u | uint32_t(DacLevelTo8Bit(dac[i * 3])) << 16 |
                   uint32_t(DacLevelTo8Bit(dac[i * 3 + 1])) << 8 | DacLevelTo8Bit(dac[i * 3 + 2]);
    std::string difference = "the window could not be read";
    int w = 0, h = 0;
    double until = WallSeconds() + kPatienceSeconds;
    do {
      std::vector<uint32_t> got = ServerPixels(display_, window_, &w, &h);
      if (got.empty()) continue;
      std::vector<uint32_t> want =
          reference_scaler::Reference(FarBytes(MakeFar(kGraphicsSegment, 0)), colours, w, h);
      difference = reference_scaler::FirstDifference(got, want, w);
    } while (!difference.empty() && WallSeconds() < until);
    EXPECT_EQ(difference, "") << what << " at " << w << "x" << h;
  }

  test_support::PrivateXvfb server_;
  std::string status_ = "/pictavo-x-window-test-" + std::to_string(getpid());
  Display* display_ = nullptr;
  Window window_ = 0;
};

TEST_F(XWindow, TheServerShowsTheFrameAfterEveryKindOfChange) {
  ScreenWindowInfo info;
  ASSERT_TRUE(ScreenThreadWindowInfo(&info));
  EXPECT_STREQ(info.path, "software");
  // The new size stays inside the screen, where the server can read the window back.
  window_test::MakeEachKindOfChange(900, 400, [this](const char* what) { ExpectTheServerShowsTheFrame(what); });
}

// A wipe's step at each retrace is drawn by the machine itself while the screen thread sleeps:
// one wake-up a retrace, and still every column in the window.
TEST_F(XWindow, AColumnAtEachRetraceIsDrawnWithoutWakingTheScreenThread) {
  uint8_t* frame = FarBytes(MakeFar(kGraphicsSegment, 0));
  for (int i = 0; i < 64000; ++i) frame[i] = uint8_t(i / 320);
  PortOut(kDacWriteIndexPort, 0);
  for (int i = 0; i < 768; ++i) PortOut(kDacDataPort, uint8_t(i * 7 % 64));
  ExpectTheServerShowsTheFrame("a whole picture");
  constexpr int kColumns = 40;
  uint64_t wakes_before = ScreenThreadWakeCount();
  for (int column = 0; column < kColumns; ++column) {
    for (int y = 0; y < 200; ++y) frame[y * 320 + column * 7] = uint8_t(200 + column);
    RunRetraces(1);
  }
  EXPECT_LT(ScreenThreadWakeCount() - wakes_before, uint64_t(kColumns / 4));
  ExpectTheServerShowsTheFrame("a column at each retrace");
  // The screen thread then redraws everything from its own copy of the frame: the columns the
  // machine drew are in it too.
  PortOut(kDacWriteIndexPort, 200);
  for (int i = 0; i < 3 * kColumns; ++i) PortOut(kDacDataPort, uint8_t(63 - i % 64));
  ExpectTheServerShowsTheFrame("a new palette after the columns");
}

}  // namespace
