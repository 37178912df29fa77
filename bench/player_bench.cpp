// The stamped player from outside, in real X windows. --timing: the time from start to the first
// picture on the screen and each slide's time against its Duration (the slides' F options
// alternate, so the status byte flips at the start of every slide's time; the bench reads it
// from shared memory two thousand times a second). --table: the player's CPU time while a slide
// is held, while effects run back to back and while RandomRowsAndColumns runs back to back, in
// windows of 640 x 480, 1024 x 768 and 1920 x 1440, with its resident memory and threads, and the
// X server's CPU time over the same runs when the bench starts a private Xvfb of its own
// (--xvfb), so that work moved from the player into the server is seen.
// Each is measured for every way of drawing named with --paths (PICTAVO_RENDERER).
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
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
#include "tests/support/private_xvfb.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr double kTickSeconds = double(kPitDivisor) / double(kPitHz);
constexpr double kSettleSeconds = 1.0;
constexpr double kMeasureSeconds = 6.0;
constexpr double kGiveUpSeconds = 60.0;

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void SleepSeconds(double s) {
  timespec ts{time_t(s), long((s - double(time_t(s))) * 1e9)};
  nanosleep(&ts, nullptr);
}

// --- shows ---

struct BenchSlide {
  double seconds;
  const char* options;
  uint8_t colour[3];  // 6-bit levels of the slide's one colour (timing), or unused
  int16_t out_effect;
  int picture;  // 0: one colour; 1, 2: two pictures that differ in every pixel
};

std::vector<uint8_t> Picture(int which) {
  std::vector<uint8_t> p(kFrameBytes, 1);
  for (int i = 0; i < kFrameBytes && which; ++i) {
    int x = i % kFrameWidth, y = i / kFrameWidth;
    p[size_t(i)] = uint8_t(which == 1 ? 1 + (x + y) % 127 : 128 + (x / 3 + y * 2) % 127);
  }
  return p;
}

bool WriteShow(const std::string& template_player, const std::string& dir, const char* name,
               const std::vector<BenchSlide>& slides) {
  std::vector<authoring::SlideEntry> entries;
  for (const BenchSlide& b : slides) {
    authoring::SlideEntry s;
    s.name = "BENCH";
    s.options = b.options;
    if (b.picture == 0) {
      std::memcpy(s.palette + 3, b.colour, 3);
    } else {
      for (int c = 0; c < kDacEntries; ++c) {
        s.palette[c * 3] = uint8_t(c % 64);
        s.palette[c * 3 + 1] = uint8_t((c * 3) % 64);
        s.palette[c * 3 + 2] = uint8_t(63 - c % 64);
      }
    }
    s.in_effect = 0;
    s.out_effect = b.out_effect;
    s.direct_flag = 1;
    Real6FromDouble(b.seconds, &s.duration);
    s.block = authoring::EncodeBlock(Picture(b.picture), std::nullopt);
    entries.push_back(s);
  }
  std::string error;
  std::filesystem::create_directories(dir);
  if (!authoring::WriteFileAtomically(dir + "/" + name + ".exe", authoring::BuildShowFile(entries), 0644, &error) ||
      !authoring::StampPlayer(template_player, dir + "/player", name, &error)) {
    std::fprintf(stderr, "player_bench: %s\n", error.c_str());
    return false;
  }
  return true;
}

// Timed slides first, then one that stays while the player is stopped.
const std::vector<BenchSlide> kTimingSlides = {
    {2.0, "", {63, 0, 0}, 0, 0},   {3.0, "F", {0, 63, 0}, 0, 0},  {1.5, "", {0, 0, 63}, 0, 0},
    {2.5, "F", {63, 63, 0}, 0, 0}, {30.0, "", {0, 63, 63}, 0, 0},
};
// A slide held for a minute.
const std::vector<BenchSlide> kHeldSlides = {{60.0, "", {0, 0, 0}, 0, 1}, {60.0, "", {0, 0, 0}, 0, 2}};
// Effects 1 to 11 back to back between two pictures; the status byte rises at each round's start.
std::vector<BenchSlide> EffectSlides() {
  std::vector<BenchSlide> s;
  for (int16_t e = 1; e <= 11; ++e) s.push_back(BenchSlide{0.0, e == 1 ? "F" : "", {0, 0, 0}, e, 1 + (e + 1) % 2});
  return s;
}
const std::vector<BenchSlide> kRandomRowsAndColumns = {{0.0, "", {0, 0, 0}, 9, 1}, {0.0, "", {0, 0, 0}, 9, 2}};

// --- the player's process and window ---

struct StatusObject {
  char name[64];
  volatile uint8_t* byte = nullptr;
};

// A name of its own, so that no other player of this user writes the byte being timed; marked
// so that the player's first write of it can be told apart.
bool OpenStatus(StatusObject* s, const char* tag) {
  std::snprintf(s->name, sizeof s->name, "/pictavo-ica-bench-%d-%s", int(getpid()), tag);
  int fd = shm_open(s->name, O_RDWR | O_CREAT, 0644);
  if (fd < 0 || ftruncate(fd, 16) != 0) return false;
  void* mapped = mmap(nullptr, 16, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (mapped == MAP_FAILED) return false;
  s->byte = static_cast<volatile uint8_t*>(mapped);
  *s->byte = 0xAA;
  return true;
}

void CloseStatus(StatusObject* s) {
  if (s->byte) munmap(const_cast<uint8_t*>(s->byte), 16);
  shm_unlink(s->name);
}

pid_t StartPlayer(const std::string& dir, const char* path, const StatusObject& status) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("PICTAVO_STATUS_OBJECT", status.name, 1);
    setenv("PICTAVO_RENDERER", path, 1);
    execl("./player", "./player", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

int StopPlayer(pid_t pid) {
  kill(pid, SIGTERM);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// The player's window as it is now: a viewable top-level window of that title. Searched afresh
// every time, so that a window thrown away at start-up is never taken for the one that stays.
Window FindWindow(Display* display, const char* title) {
  Window root = DefaultRootWindow(display), parent, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(display, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable) continue;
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

double TickCpuSeconds(pid_t pid);

// CPU seconds of a process, to the nanosecond: the time on a CPU of each of its threads
// (/proc/PID/task/*/schedstat), which the clock-tick counts of /proc/PID/stat measure only to
// 10 ms, too coarse for a held slide.
double CpuSeconds(pid_t pid) {
  char dir[64];
  std::snprintf(dir, sizeof dir, "/proc/%d/task", int(pid));
  std::error_code error;
  double total = 0;
  bool any = false;
  for (const auto& task : std::filesystem::directory_iterator(dir, error)) {
    FILE* f = std::fopen((task.path() / "schedstat").c_str(), "r");
    if (!f) continue;
    unsigned long long ns = 0;
    if (std::fscanf(f, "%llu", &ns) == 1) {
      total += double(ns) * 1e-9;
      any = true;
    }
    std::fclose(f);
  }
  return any ? total : TickCpuSeconds(pid);
}

// The same from the clock ticks of /proc/PID/stat (user plus system, all threads).
double TickCpuSeconds(pid_t pid) {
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

// A field of /proc/PID/status in kB or as a count ("VmHWM", "Threads"), or -1.
long StatusField(pid_t pid, const char* field) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", int(pid));
  FILE* f = std::fopen(path, "r");
  if (!f) return -1;
  char line[256];
  long value = -1;
  size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, field, n) == 0 && line[n] == ':') value = std::atol(line + n + 1);
  std::fclose(f);
  return value;
}

// --- --timing ---

bool Timing(Display* display, const std::string& player, const std::string& work, const char* path) {
  const char* name = "PBTIME";
  std::string dir = work + "/timing-" + path;
  StatusObject status;
  if (!WriteShow(player, dir, name, kTimingSlides) || !OpenStatus(&status, "timing")) return false;
  char title[64];
  std::snprintf(title, sizeof title, "Pictavo - %s", name);
  int slides = int(kTimingSlides.size());
  double started = Now();
  pid_t pid = StartPlayer(dir, path, status);
  // The start-up sets the byte to 1; then each slide's pass writes it right after its clock
  // starts, 0 for slide 1, and the F options alternate.
  double first_picture = -1;
  std::vector<double> pass_starts;
  bool started_up = false;
  int expected_status = 0;
  int polls = 0;
  while (int(pass_starts.size()) < slides && Now() - started < kGiveUpSeconds) {
    uint8_t s = *status.byte;
    if (!started_up) {
      started_up = s == 1;
    } else if (s == expected_status) {
      pass_starts.push_back(Now());
      expected_status ^= 1;
    }
    if (first_picture < 0 && polls++ % 4 == 0) {
      Window window = FindWindow(display, title);
      if (window && CentrePixel(display, window) == Expected(kTimingSlides[0])) first_picture = Now() - started;
    }
    SleepSeconds(0.0005);
  }
  int code = StopPlayer(pid);
  CloseStatus(&status);
  if (first_picture < 0 || int(pass_starts.size()) < slides) {
    std::printf("%-9s %s\n", path, first_picture < 0 ? "slide 1 never appeared" : "the slides did not come in order");
    return false;
  }
  std::printf("%-9s start to first picture on screen: %.0f ms (fork to the window's centre in slide 1's colour)\n",
              path, first_picture * 1e3);
  bool ok = true;
  for (int i = 0; i + 1 < slides; ++i) {
    double held = pass_starts[size_t(i) + 1] - pass_starts[size_t(i)];
    double off = held - kTimingSlides[size_t(i)].seconds;
    bool within = std::fabs(off) <= kTickSeconds;
    ok = ok && within;
    std::printf("%-9s slide %d: Duration %.3f s, held %.3f s, %+.1f ms (%s one tick of %.1f ms)\n", path, i + 1,
                kTimingSlides[size_t(i)].seconds, held, off * 1e3, within ? "within" : "BEYOND", kTickSeconds * 1e3);
  }
  std::printf("%-9s SIGTERM: exit code %d\n", path, code);
  return ok && code == 0;
}

// --- --table ---

struct Load {
  const char* what;
  const char* name;  // of the show
  std::vector<BenchSlide> slides;
  bool whole_rounds;  // measured over whole rounds of the show, from one rise of the byte to another
};

struct Figures {
  double cpu = -1;         // share of one core
  double server_cpu = -1;  // the X server's, when it is the bench's own
  long peak_rss_kb = -1;
  long threads = -1;
};

// Resizes the window and waits until the server has it at that size.
bool Resize(Display* display, const char* title, int w, int h) {
  double until = Now() + 10;
  while (Now() < until) {
    Window window = FindWindow(display, title);
    if (window) {
      XWindowAttributes a;
      if (XGetWindowAttributes(display, window, &a) && a.width == w && a.height == h) return true;
      XResizeWindow(display, window, unsigned(w), unsigned(h));
      XSync(display, False);
    }
    SleepSeconds(0.02);
  }
  return false;
}

// Waits for the status byte to rise from 0 to 1.
bool WaitForRise(const StatusObject& status, double until) {
  uint8_t last = *status.byte;
  while (Now() < until) {
    uint8_t s = *status.byte;
    if (last == 0 && s == 1) return true;
    last = s;
    SleepSeconds(0.0005);
  }
  return false;
}

test_support::PrivateXvfb g_server;  // when the benchmark runs its own

Figures Measure(Display* display, const std::string& player, const std::string& work, const Load& load,
                const char* path, int w, int h) {
  Figures f;
  std::string dir = work + "/" + load.name + "-" + path;
  StatusObject status;
  if (!WriteShow(player, dir, load.name, load.slides) || !OpenStatus(&status, load.name)) return f;
  char title[64];
  std::snprintf(title, sizeof title, "Pictavo - %s", load.name);
  pid_t pid = StartPlayer(dir, path, status);
  if (Resize(display, title, w, h)) {
    SleepSeconds(kSettleSeconds);
    double until = Now() + kGiveUpSeconds;
    if (!load.whole_rounds || WaitForRise(status, until)) {
      double cpu0 = CpuSeconds(pid), wall0 = Now();
      double server0 = g_server.pid() > 0 ? CpuSeconds(g_server.pid()) : -1;
      long threads = StatusField(pid, "Threads");
      bool ok = true;
      if (load.whole_rounds) {
        // Whole rounds, at least the measuring time.
        do ok = WaitForRise(status, until);
        while (ok && Now() - wall0 < kMeasureSeconds);
      } else {
        SleepSeconds(kMeasureSeconds);
      }
      double cpu1 = CpuSeconds(pid), wall1 = Now();
      double server1 = g_server.pid() > 0 ? CpuSeconds(g_server.pid()) : -1;
      if (ok && cpu0 >= 0 && cpu1 >= 0) {
        f.cpu = (cpu1 - cpu0) / (wall1 - wall0);
        if (server0 >= 0 && server1 >= 0) f.server_cpu = (server1 - server0) / (wall1 - wall0);
        f.threads = std::max(threads, StatusField(pid, "Threads"));
        f.peak_rss_kb = StatusField(pid, "VmHWM");
      }
    }
  }
  StopPlayer(pid);
  CloseStatus(&status);
  return f;
}

struct Size {
  int w, h;
};

bool Table(Display* display, const std::string& player, const std::string& work, const std::vector<std::string>& paths,
           const std::vector<Size>& sizes, const char* label) {
  const Load loads[] = {
      {"held slide", "PBHELD", kHeldSlides, false},
      {"effects back to back", "PBFX", EffectSlides(), true},
      {"RandomRowsAndColumns", "PBRRAC", kRandomRowsAndColumns, false},
  };
  std::printf("%-8s %-9s %-10s %22s %22s %22s %9s %8s\n", "", "path", "window", "held slide", "effects back to back",
              "RandomRowsAndColumns", "peak RSS", "threads");
  bool all = true;
  for (const std::string& path : paths)
    for (const Size& size : sizes) {
      Figures f[3];
      for (int i = 0; i < 3; ++i) f[i] = Measure(display, player, work, loads[i], path.c_str(), size.w, size.h);
      long rss = 0, threads = 0;
      char cells[3][32];
      for (int i = 0; i < 3; ++i) {
        if (f[i].cpu < 0) {
          std::snprintf(cells[i], sizeof cells[i], "failed");
          all = false;
          continue;
        }
        if (f[i].server_cpu >= 0)
          std::snprintf(cells[i], sizeof cells[i], "%.2f %% (X %.2f %%)", f[i].cpu * 100, f[i].server_cpu * 100);
        else
          std::snprintf(cells[i], sizeof cells[i], "%.2f %%", f[i].cpu * 100);
        rss = std::max(rss, f[i].peak_rss_kb);
        threads = std::max(threads, f[i].threads);
      }
      char window[16];
      std::snprintf(window, sizeof window, "%dx%d", size.w, size.h);
      std::printf("%-8s %-9s %-10s %22s %22s %22s %6.1f MB %8ld\n", label, path.c_str(), window, cells[0], cells[1],
                  cells[2], double(rss) / 1024, threads);
      std::fflush(stdout);
    }
  return all;
}

// A private Xvfb big enough for every window measured; DISPLAY names it from then on.
bool StartXvfb() {
  if (!g_server.Start("1920x1440x24")) return false;
  setenv("DISPLAY", g_server.display().c_str(), 1);
  return true;
}

std::vector<std::string> SplitPaths(const char* list) {
  std::vector<std::string> out;
  std::string s = list;
  size_t start = 0;
  while (start <= s.size()) {
    size_t comma = s.find(',', start);
    if (comma == std::string::npos) comma = s.size();
    if (comma > start) out.push_back(s.substr(start, comma - start));
    start = comma + 1;
  }
  return out;
}

std::vector<Size> ParseSizes(const char* list) {
  std::vector<Size> out;
  for (const std::string& item : SplitPaths(list)) {
    Size s{};
    if (std::sscanf(item.c_str(), "%dx%d", &s.w, &s.h) == 2 && s.w > 0 && s.h > 0 && s.w <= 1920 && s.h <= 1440)
      out.push_back(s);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage =
      "usage: player_bench TEMPLATE_PLAYER --timing|--table [--paths software,texture] [--label TEXT] [--xvfb]\n"
      "       [--sizes WxH,WxH...]\n"
      "       player_bench TEMPLATE_PLAYER --write-shows DIR   (the loads and each effect alone, for a profiler)\n";
  if (argc < 3) {
    std::fputs(usage, stderr);
    return 2;
  }
  std::string player = argv[1], mode = argv[2];
  std::vector<std::string> paths = {"software", "texture"};
  const char* label = "";
  std::vector<Size> sizes = {{640, 480}, {1024, 768}, {1920, 1440}};
  bool own_server = false;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--xvfb") == 0)
      own_server = true;
    else if (std::strcmp(argv[i], "--paths") == 0 && i + 1 < argc)
      paths = SplitPaths(argv[++i]);
    else if (std::strcmp(argv[i], "--sizes") == 0 && i + 1 < argc)
      sizes = ParseSizes(argv[++i]);
    else if (std::strcmp(argv[i], "--label") == 0 && i + 1 < argc)
      label = argv[++i];
  }
  if (mode == "--write-shows" && argc > 3) {
    // For a profiler: the loads' shows with their players, left in the folder given.
    bool written = WriteShow(player, std::string(argv[3]) + "/held", "PBHELD", kHeldSlides) &&
                   WriteShow(player, std::string(argv[3]) + "/effects", "PBFX", EffectSlides()) &&
                   WriteShow(player, std::string(argv[3]) + "/rrac", "PBRRAC", kRandomRowsAndColumns);
    // And each effect alone, back to back, to tell where each one's time goes.
    for (int16_t e = 1; e <= 11 && written; ++e) {
      char name[16];
      std::snprintf(name, sizeof name, "PBFX%02d", int(e));
      std::vector<BenchSlide> alone = {{0.0, "", {0, 0, 0}, e, 1}, {0.0, "", {0, 0, 0}, e, 2}};
      written = WriteShow(player, std::string(argv[3]) + "/fx" + (name + 4), name, alone);
    }
    return written ? 0 : 1;
  }
  if (mode != "--timing" && mode != "--table") {
    std::fputs(usage, stderr);
    return 2;
  }
  if (own_server && !StartXvfb()) {
    std::fprintf(stderr, "player_bench: cannot start Xvfb\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    g_server.Stop();
    std::fprintf(stderr, "player_bench: no X display (run it under xvfb-run)\n");
    return 2;
  }
  XSetErrorHandler(IgnoreXErrors);
  test_support::TempDir scratch("bench");
  const std::string& work = scratch.path;
  bool ok = true;
  if (mode == "--timing") {
    for (const std::string& path : paths) ok = Timing(display, player, work, path.c_str()) && ok;
    std::printf("slide times within one tick, exit code 0 after SIGTERM: %s\n", ok ? "yes" : "NO");
  } else {
    ok = Table(display, player, work, paths, sizes, label);
  }
  XCloseDisplay(display);
  g_server.Stop();
  return ok ? 0 : 1;
}
