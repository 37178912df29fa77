// The stamped player from outside, in a real X window: the time from start to the first
// picture on the screen, each slide's time against its Duration, and the CPU time the player
// takes while a slide is held. The slides' F options alternate, so the status byte flips at the
// start of every slide's time; the bench reads it from shared memory a thousand times a second.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/show_writer.h"
#include "platform/machine_time.h"
#include "platform/real6.h"
#include "platform/vga.h"

namespace {

constexpr char kShowName[] = "PBENCH";
constexpr double kHeldSeconds = 10.0;
constexpr double kCpuLimit = 0.03;
constexpr double kTickSeconds = double(kPitDivisor) / double(kPitHz);

struct BenchSlide {
  double seconds;
  const char* options;
  uint8_t colour[3];  // 6-bit levels of the slide's one colour
};

// Timed slides first, then the slide that is held while the CPU is measured.
const BenchSlide kSlides[] = {
    {2.0, "", {63, 0, 0}}, {3.0, "F", {0, 63, 0}}, {1.5, "", {0, 0, 63}}, {2.5, "F", {63, 63, 0}},
    {kHeldSeconds + 5.0, "", {0, 63, 63}},
};
constexpr int kSlideCount = int(sizeof kSlides / sizeof kSlides[0]);

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void SleepSeconds(double s) {
  timespec ts{time_t(s), long((s - double(time_t(s))) * 1e9)};
  nanosleep(&ts, nullptr);
}

bool WriteShow(const std::string& template_player, const std::string& dir) {
  std::vector<authoring::SlideEntry> entries;
  for (const BenchSlide& b : kSlides) {
    authoring::SlideEntry s;
    s.name = "BENCH";
    s.options = b.options;
    std::memcpy(s.palette + 3, b.colour, 3);
    s.in_effect = 0;
    s.out_effect = 0;
    s.direct_flag = 1;
    Real6FromDouble(b.seconds, &s.duration);
    s.block = authoring::EncodeBlock(std::vector<uint8_t>(kFrameBytes, 1), BlockForm::RunLength);
    entries.push_back(s);
  }
  std::string error;
  if (!authoring::WriteFileAtomically(dir + "/" + kShowName + ".exe", authoring::BuildShowFile(entries), 0644, &error) ||
      !authoring::StampPlayer(template_player, dir + "/player", kShowName, &error)) {
    std::fprintf(stderr, "player_bench: %s\n", error.c_str());
    return false;
  }
  return true;
}

// The player's window, found among the top-level windows by its title.
Window FindWindow(Display* display, const char* title) {
  Window root = DefaultRootWindow(display), parent, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(display, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(display, children[i], &name) && name) {
        if (std::strcmp(name, title) == 0) found = children[i];
        XFree(name);
      }
    }
    if (children) XFree(children);
  }
  return found;
}

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// The colour at the window's centre as 0xRRGGBB, or -1 when it cannot be read.
long CentrePixel(Display* display, Window window) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(display, window, &a) || a.map_state != IsViewable) return -1;
  XImage* image = XGetImage(display, window, a.width / 2, a.height / 2, 1, 1, AllPlanes, ZPixmap);
  if (!image) return -1;
  long pixel = long(XGetPixel(image, 0, 0) & 0xFFFFFF);
  XDestroyImage(image);
  return pixel;
}

long Expected(const BenchSlide& b) {
  auto to8 = [](uint8_t level) { return long((unsigned(level) * 255 + 31) / 63); };
  return to8(b.colour[0]) << 16 | to8(b.colour[1]) << 8 | to8(b.colour[2]);
}

// CPU seconds (user plus system, all threads) of a process.
double CpuSeconds(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
  FILE* f = std::fopen(path, "r");
  if (!f) return -1;
  char buffer[1024];
  size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  buffer[n] = 0;
  const char* p = std::strrchr(buffer, ')');  // the command name may hold blanks
  if (!p) return -1;
  unsigned long utime = 0, stime = 0;
  // Fields after the name: state, then 10 more before utime (field 14) and stime (15).
  if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2) return -1;
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: player_bench TEMPLATE_PLAYER\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "player_bench: no X display (run it under xvfb-run)\n");
    return 2;
  }
  XSetErrorHandler(IgnoreXErrors);
  char dir_template[] = "/tmp/pictavo-bench-XXXXXX";
  if (!mkdtemp(dir_template)) return 2;
  std::string dir = dir_template;
  if (!WriteShow(argv[1], dir)) return 2;

  // The status object, marked so that the player's first write of it can be told apart.
  char shm_name[64];
  // A name of its own, so that no other player of this user writes the byte being timed.
  std::snprintf(shm_name, sizeof shm_name, "/pictavo-ica-bench-%d", int(getpid()));
  setenv("PICTAVO_STATUS_OBJECT", shm_name, 1);
  int fd = shm_open(shm_name, O_RDWR | O_CREAT, 0644);
  if (fd < 0 || ftruncate(fd, 16) != 0) {
    std::fprintf(stderr, "player_bench: no status object %s\n", shm_name);
    return 2;
  }
  void* mapped = mmap(nullptr, 16, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) return 2;
  volatile uint8_t* status = static_cast<volatile uint8_t*>(mapped);
  *status = 0xAA;

  double started = Now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    execl("./player", "./player", static_cast<char*>(nullptr));
    _exit(127);
  }

  // Every half millisecond: the status byte, and until it is found, the window's centre in
  // slide 1's colour. The start-up sets the byte to 1; then each slide's pass writes it right
  // after its clock starts, 0 for slide 1, and the F options alternate.
  char title[64];
  std::snprintf(title, sizeof title, "Pictavo - %s", kShowName);
  Window window = 0;
  double first_picture = -1;
  std::vector<double> pass_starts;
  bool started_up = false;
  int expected_status = 0;
  int polls = 0;
  while (int(pass_starts.size()) < kSlideCount && Now() - started < 60) {
    uint8_t s = *status;
    if (!started_up) {
      started_up = s == 1;
    } else if (s == expected_status) {
      pass_starts.push_back(Now());
      expected_status ^= 1;
    }
    if (first_picture < 0 && polls++ % 4 == 0) {
      if (!window) window = FindWindow(display, title);
      if (window && CentrePixel(display, window) == Expected(kSlides[0])) first_picture = Now() - started;
    }
    SleepSeconds(0.0005);
  }
  if (first_picture < 0 || int(pass_starts.size()) < kSlideCount) {
    std::fprintf(stderr, "player_bench: %s\n", first_picture < 0 ? "slide 1 never appeared" : "the slides did not come in order");
    kill(pid, SIGKILL);
    return 1;
  }

  std::printf("start to first picture on screen: %.0f ms (fork to the window's centre in slide 1's colour)\n",
              first_picture * 1e3);
  bool timing_ok = int(pass_starts.size()) == kSlideCount;
  for (int i = 0; i + 1 < int(pass_starts.size()); ++i) {
    double held = pass_starts[size_t(i) + 1] - pass_starts[size_t(i)];
    double off = held - kSlides[i].seconds;
    bool ok = std::fabs(off) <= kTickSeconds;
    timing_ok = timing_ok && ok;
    std::printf("slide %d: Duration %.3f s, held %.3f s, %+.1f ms (%s one tick of %.1f ms)\n", i + 1,
                kSlides[i].seconds, held, off * 1e3, ok ? "within" : "BEYOND", kTickSeconds * 1e3);
  }

  // CPU while the last slide is held: a settling second, then ten seconds measured.
  SleepSeconds(1.0);
  double cpu0 = CpuSeconds(pid), wall0 = Now();
  SleepSeconds(kHeldSeconds);
  double cpu1 = CpuSeconds(pid), wall1 = Now();
  double share = (cpu1 - cpu0) / (wall1 - wall0);
  bool cpu_ok = cpu0 >= 0 && cpu1 >= 0 && share <= kCpuLimit;
  std::printf("CPU while a slide is held: %.2f %% of one core (%.2f s user+system over %.2f s wall, /proc/%d/stat)\n",
              share * 100, cpu1 - cpu0, wall1 - wall0, int(pid));

  kill(pid, SIGTERM);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  bool exit_ok = WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0;
  std::printf("SIGTERM: exit code %d\n", WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1);
  std::filesystem::remove_all(dir);
  shm_unlink(shm_name);
  XCloseDisplay(display);
  bool all = timing_ok && cpu_ok && exit_ok;
  std::printf("slide times within one tick: %s; CPU at most 3 %%: %s\n", timing_ok ? "yes" : "NO",
              cpu_ok ? "yes" : "NO");
  return all ? 0 : 1;
}
