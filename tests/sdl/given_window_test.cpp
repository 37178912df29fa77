// The stamped player drawing into a window it is given, as a screensaver does, in a private
// Xvfb: the window made here and named by --window-id (hexadecimal or decimal), by
// XSCREENSAVER_WINDOW, or the root window by --root. The slide's colour reaches the window, a
// key sent to the window leaves the show running, SIGTERM ends it with exit code 0, and the
// window is left as it was found. A window that is not there, or is destroyed under the show,
// ends the player with one line. The
// XScreenSaver display mode plays the shows of a folder in turn into the window it is given.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <string>
#include <vector>

#include "authoring/show_writer.h"
#include "platform/real6.h"
#include "platform/vga.h"
#include "tests/support/private_xvfb.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr double kPatienceSeconds = 20.0;
constexpr uint8_t kSlideLevels[3] = {63, 21, 0};  // the slide's one colour
constexpr long kSlideColour = 0xFF5500;           // those levels on 8 bits
constexpr uint8_t kOtherLevels[3] = {0, 42, 63};  // a second show's
constexpr long kOtherColour = 0x00AAFF;
constexpr int kWindowW = 240, kWindowH = 150;  // clear of the root window's centre

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void Sleep(double seconds) {
  timespec ts{time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9)};
  nanosleep(&ts, nullptr);
}

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// The show NAME.exe of one slide in one colour in dir.
bool WriteShowFile(const std::string& dir, const char* name, const uint8_t* levels) {
  authoring::SlideEntry s;
  s.name = name;
  std::memcpy(s.palette + 3, levels, 3);
  s.direct_flag = 1;
  Real6FromDouble(2.0, &s.duration);
  s.block = authoring::EncodeBlock(std::vector<uint8_t>(kFrameBytes, 1), std::nullopt);
  std::string error;
  return authoring::WriteFileAtomically(dir + "/" + name + ".exe", authoring::BuildShowFile({s}), 0644, &error);
}

// The show GIVEN.exe and its player in dir.
bool WriteShow(const std::string& dir) {
  std::string error;
  return WriteShowFile(dir, "GIVEN", kSlideLevels) &&
         authoring::StampPlayer(PICTAVO_PLAYER, dir + "/player", "GIVEN", &error);
}

pid_t StartPlayer(const std::string& dir, const std::string& display, const std::vector<std::string>& args,
                  const char* xscreensaver_window, const std::string& err_path) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, STDERR_FILENO);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("PICTAVO_RENDERER", "software", 1);
    if (xscreensaver_window)
      setenv("XSCREENSAVER_WINDOW", xscreensaver_window, 1);
    else
      unsetenv("XSCREENSAVER_WINDOW");
    std::vector<char*> argv{const_cast<char*>("./player")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv("./player", argv.data());
    _exit(127);
  }
  return pid;
}

long CentrePixel(Display* display, Window window) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(display, window, &a)) return -1;
  XImage* image = XGetImage(display, window, a.width / 2, a.height / 2, 1, 1, AllPlanes, ZPixmap);
  if (!image) return -1;
  long pixel = long(XGetPixel(image, 0, 0) & 0xFFFFFF);
  XDestroyImage(image);
  return pixel;
}

bool ColourAppears(Display* display, Window window, pid_t player, long colour = kSlideColour) {
  double until = Now() + kPatienceSeconds;
  while (Now() < until) {
    if (CentrePixel(display, window) == colour) return true;
    if (waitpid(player, nullptr, WNOHANG) == player) return false;
    Sleep(0.02);
  }
  return false;
}

void SendEscape(Display* display, Window window) {
  XKeyEvent key{};
  key.type = KeyPress;
  key.display = display;
  key.window = window;
  key.root = DefaultRootWindow(display);
  key.same_screen = True;
  key.keycode = XKeysymToKeycode(display, XK_Escape);
  XSendEvent(display, window, True, KeyPressMask, reinterpret_cast<XEvent*>(&key));
  XFlush(display);
}

int ExitCode(pid_t pid) {
  int status = 0;
  double until = Now() + kPatienceSeconds;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (Now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    Sleep(0.01);
  }
  if (WIFSIGNALED(status)) return -100 - WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Contents(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

class GivenWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.Start("640x480x24")) GTEST_SKIP() << "Xvfb cannot be started";
    display_ = XOpenDisplay(server_.display().c_str());
    ASSERT_NE(display_, nullptr);
    XSetErrorHandler(IgnoreXErrors);
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, kWindowW, kWindowH, 0, 0, 0);
    XSelectInput(display_, window_, KeyPressMask);  // as a screensaver keeps its keys
    XMapWindow(display_, window_);
    XSync(display_, False);
    ASSERT_TRUE(WriteShow(dir_.path));
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
  }
  test_support::PrivateXvfb server_;
  test_support::TempDir dir_{"given-window"};
  Display* display_ = nullptr;
  Window window_ = 0;
};

TEST_F(GivenWindow, DrawsTheShowUntilSigtermEndsItWithExitCode0) {
  char hex[32], decimal[32];
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* xscreensaver_window;
    bool root;
    bool key;  // a key is sent to the window first
  };
  std::snprintf(hex, sizeof hex, "0x%lx", window_);
  std::snprintf(decimal, sizeof decimal, "%lu", window_);
  const Case cases[] = {
      {"--window-id in hexadecimal", {"--window-id", hex}, nullptr, false, true},
      {"--window-id= in decimal", {std::string("--window-id=") + decimal}, nullptr, false, false},
      {"XSCREENSAVER_WINDOW", {}, hex, false, true},
      {"--root", {"--root"}, nullptr, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Window target = c.root ? DefaultRootWindow(display_) : window_;
    // What an earlier player drew stays in the window until it is cleared.
    XSetWindowBackground(display_, target, 0);
    XClearWindow(display_, target);
    XSync(display_, False);
    ASSERT_NE(CentrePixel(display_, target), kSlideColour);
    std::string err = dir_.path + "/stderr";
    pid_t pid = StartPlayer(dir_.path, server_.display(), c.args, c.xscreensaver_window, err);
    ASSERT_GT(pid, 0);
    bool drawn = ColourAppears(display_, target, pid);
    EXPECT_TRUE(drawn) << Contents(err);
    if (drawn && c.key) {
      SendEscape(display_, target);
      Sleep(0.5);
      EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "a key in the screensaver's window ended the show";
    }
    kill(pid, SIGTERM);
    EXPECT_EQ(ExitCode(pid), 0) << Contents(err);
    XWindowAttributes a;
    EXPECT_TRUE(XGetWindowAttributes(display_, window_, &a)) << "the given window was destroyed";
    EXPECT_EQ(a.map_state, IsViewable);
  }
}

TEST_F(GivenWindow, AWindowThatIsNotThereOrABadIdEndsWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* says;
  };
  const Case cases[] = {
      {{"--window-id", "0x7ffffff0"}, 1, "there is no X window 0x7ffffff0 to draw into"},
      {{"--window-id", "twelve"}, 2, "is not a window id"},
      {{"--frobnicate"}, 2, "unknown argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::string err = dir_.path + "/stderr";
    pid_t pid = StartPlayer(dir_.path, server_.display(), c.args, nullptr, err);
    EXPECT_EQ(ExitCode(pid), c.exit_code);
    std::string text = Contents(err);
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
  }
}

TEST_F(GivenWindow, AWindowDestroyedUnderTheShowEndsItWithOneLine) {
  Window doomed = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, kWindowW, kWindowH, 0, 0, 0);
  XMapWindow(display_, doomed);
  XSync(display_, False);
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%lx", doomed);
  std::string err = dir_.path + "/stderr";
  pid_t pid = StartPlayer(dir_.path, server_.display(), {"--window-id", hex}, nullptr, err);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(ColourAppears(display_, doomed, pid)) << Contents(err);
  XDestroyWindow(display_, doomed);
  XSync(display_, False);
  // The next picture to draw finds the window gone; the show's next slide brings one.
  EXPECT_EQ(ExitCode(pid), 1);
  std::string text = Contents(err);
  EXPECT_EQ(text, std::string("Pictavo: the window was lost: the X window ") + hex + " it was drawing into is gone\n");
}

TEST_F(GivenWindow, TheScreensaverPlaysTheShowsOfAFolderInTurn) {
  // Two shows and a file that is not one, which is passed over.
  std::string shows = dir_.path + "/shows", scratch = dir_.path + "/tmp";
  ASSERT_EQ(mkdir(shows.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(scratch.c_str(), 0700), 0);
  ASSERT_TRUE(WriteShowFile(shows, "ALPHA", kSlideLevels));
  ASSERT_TRUE(WriteShowFile(shows, "BRAVO", kOtherLevels));
  if (FILE* f = std::fopen((shows + "/CHARLIE.exe").c_str(), "w")) std::fputs("not a show\n", f), std::fclose(f);
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%lx", window_);
  std::string err = dir_.path + "/stderr";
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDERR_FILENO);
    setenv("DISPLAY", server_.display().c_str(), 1);
    setenv("XSCREENSAVER_WINDOW", hex, 1);
    setenv("PICTAVO", PICTAVO_COMPANION, 1);
    setenv("TMPDIR", scratch.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("PICTAVO_RENDERER", "software", 1);
    execl(PICTAVO_SCREENSAVER, PICTAVO_SCREENSAVER, "-root", "--seconds", "2", "--player", PICTAVO_PLAYER,
          shows.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  // Round and round: the first show, the second, and the first again.
  EXPECT_TRUE(ColourAppears(display_, window_, pid, kSlideColour)) << Contents(err);
  EXPECT_TRUE(ColourAppears(display_, window_, pid, kOtherColour)) << Contents(err);
  EXPECT_TRUE(ColourAppears(display_, window_, pid, kSlideColour)) << Contents(err);
  kill(pid, SIGTERM);
  EXPECT_EQ(ExitCode(pid), 0) << Contents(err);
  // pictavo play removes its private directory once its player has ended.
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_empty(scratch, ec)) << "a player is left behind";
}

}  // namespace
