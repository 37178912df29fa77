// Render speed: pictavo render of the demo show, a 70-slide show of drawn pictures and one of 70
// photographs to each format, as a multiple of real time (show time rendered over wall time).
// The goals: at least 100x for PNG frames, GIF and MP4 at their defaults (MP4 at 640 x 400), at
// least 10x for MP4 at 1440 x 1080. Then for the demo and the photographs the GIF against
// gifsicle -O3 of it (goal: at most 10 % smaller) and the default MP4 and WebM against FFmpeg's
// own encode at the same settings (size, PSNR; goal: 40 dB on average and 36 dB in the worst
// frame); then the peak resident memory of a render at 1920 x 1080 and 3840 x 2160 in every
// video format (goal: under 1.5 GB at 4K).
// usage: render_bench PICTAVO [FORMAT...]   (formats by a part of their label, e.g. MP4; "gifsicle",
// "ffmpeg" or "memory" for those tables alone); render_bench PICTAVO --shows DIR writes the shows.
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/render_quality.h"
#include "bench/render_shows.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct Format {
  const char* label;
  const char* output;
  const char* options;
  double goal;  // multiple of real time; 0: none
};

const Format kFormats[] = {
    {"PNG frames", "frames/", "", 100},
    {"GIF", "show.gif", "", 100},
    {"MP4 640x400", "show.mp4", "", 100},
    {"MP4 320x200", "small.mp4", "--scale 1", 0},
    {"MP4 1440x1080", "big.mp4", "--size 1440x1080", 10},
    {"MP4 lossless", "lossless.mp4", "--lossless", 0},
    {"MKV lossless (FFV1)", "lossless.mkv", "--lossless", 0},
    {"WebM (VP9)", "show.webm", "", 0},
    {"APNG", "show.apng", "", 0},
};

// The video formats whose memory grows with the picture's size.
const Format kLargeFormats[] = {
    {"MP4", "big.mp4", "", 0},
    {"MP4 lossless", "big.mp4", "--lossless", 0},
    {"MKV (VP9)", "big.mkv", "", 0},
    {"MKV lossless (FFV1)", "big.mkv", "--lossless", 0},
    {"WebM (VP9)", "big.webm", "", 0},
    {"WebM lossless", "big.webm", "--lossless", 0},
    {"APNG (--scale 6, 12)", "big.apng", "", 0},
};
constexpr double kLargestPeakAt4kMb = 1536;

// Runs a shell command and returns the largest resident memory of it and everything it ran, in
// MB; -1 when it fails.
double PeakMegabytes(const std::string& command) {
  pid_t child = ::fork();
  if (child == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return double(usage.ru_maxrss) / 1024;
}

// Peak memory at two large sizes for every video format; false when a 4K render is over its goal.
bool MeasureLargeRenders(const std::string& pictavo, const std::string& show, const std::string& dir) {
  std::printf("\n%-22s %12s %12s  %s\n", "format (4 s of demo)", "1920x1080", "3840x2160", "goal at 4K");
  bool met = true;
  for (const Format& f : kLargeFormats) {
    double peak[2];
    // An animation keeps every pixel as stored, so it grows by whole factors to about those sizes.
    bool whole = std::string(f.output).ends_with(".apng");
    const char* sizes[2] = {"--size 1920x1080", "--size 3840x2160"};
    const char* scales[2] = {"--scale 6", "--scale 12"};
    for (int i = 0; i < 2; ++i)
      peak[i] = PeakMegabytes("cd '" + dir + "' && '" + pictavo + "' render '" + show + "' " + f.output + " " +
                              f.options + " " + (whole ? scales[i] : sizes[i]) + " --until 4 -y -q > /dev/null 2>&1");
    bool ok = peak[1] >= 0 && peak[1] < kLargestPeakAt4kMb;
    met = met && ok;
    std::printf("%-22s %9.0f MB %9.0f MB  < %.0f MB %s\n", f.label, peak[0], peak[1], kLargestPeakAt4kMb,
                ok ? "met" : "NOT MET");
    std::fflush(stdout);
  }
  return met;
}

double ChildrenCpuSeconds() {
  struct rusage u;
  ::getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// True when the arguments after PICTAVO name nothing, or a part of this label.
bool Chosen(int argc, char** argv, const std::string& label) {
  bool chosen = argc == 2;
  for (int i = 2; i < argc; ++i) chosen = chosen || label.find(argv[i]) != std::string::npos;
  return chosen;
}

// The machine's load over the last minute, as the kernel counts it: what else was running.
double LoadAverage() {
  double load = -1;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

// One render of a show to a format in a directory of its own; false when it fails or misses
// its goal.
bool MeasureSpeed(const std::string& pictavo, const bench::RenderShow& show, const Format& f, const std::string& dir) {
  std::string out = dir + "/out";
  fs::remove_all(out);
  fs::create_directories(out);
  std::string log = dir + "/log.txt";
  std::string command = "cd '" + out + "' && '" + pictavo + "' render '" + show.path + "' " + f.output + " " +
                        f.options + " > '" + log + "' 2>&1";
  double load = LoadAverage();
  double cpu_start = ChildrenCpuSeconds();
  auto start = std::chrono::steady_clock::now();
  int status = std::system(command.c_str());
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double cpu = ChildrenCpuSeconds() - cpu_start;
  std::string text = ReadText(log);
  // "wrote OUT (N retraces, S s of show...)"
  size_t at = text.find(" retraces, ");
  double show_s = at == std::string::npos ? 0 : std::atof(text.c_str() + at + 11);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || show_s <= 0) {
    std::printf("%-18s %-20s failed: %s\n", show.label.c_str(), f.label, text.c_str());
    return false;
  }
  double speed = show_s / wall;
  bool ok = f.goal == 0 || speed >= f.goal;
  char goal[32] = "";
  if (f.goal > 0) std::snprintf(goal, sizeof goal, ">= %.0fx %s", f.goal, ok ? "met" : "NOT MET");
  std::printf("%-18s %-20s %8.2f %8.3f %8.2f %7.0fx %8.0fx %6.1f  %s\n", show.label.c_str(), f.label, show_s, wall, cpu,
              speed, show_s / cpu, load, goal);
  std::fflush(stdout);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: render_bench PICTAVO [FORMAT...|gifsicle|ffmpeg|memory] | render_bench PICTAVO --shows DIR\n");
    return 2;
  }
  std::string pictavo = fs::absolute(argv[1]).string();
  std::vector<bench::RenderShow> shows;
  std::string error;
  // --shows DIR writes the shows alone, to look at a figure by hand.
  if (argc == 4 && std::string(argv[2]) == "--shows") {
    fs::create_directories(argv[3]);
    if (!bench::WriteRenderShows(pictavo, fs::absolute(argv[3]).string(), &shows, &error)) {
      std::fprintf(stderr, "render_bench: cannot write the shows: %s\n", error.c_str());
      return 2;
    }
    for (const bench::RenderShow& show : shows) std::printf("%s: %s\n", show.label.c_str(), show.path.c_str());
    return 0;
  }
  test_support::TempDir scratch("render-bench");
  const std::string& dir = scratch.path;
  if (!bench::WriteRenderShows(pictavo, dir, &shows, &error)) {
    std::fprintf(stderr, "render_bench: cannot write the shows: %s\n", error.c_str());
    return 2;
  }
  int below = 0;
  // CPU time is the work itself; on a machine shared with other work the wall time is longer,
  // which the load average before each render tells.
  std::printf("%-18s %-20s %8s %8s %8s %8s %9s %6s  %s\n", "show", "format", "show s", "wall s", "cpu s", "speed",
              "per core", "load", "goal");
  for (const bench::RenderShow& show : shows)
    for (const Format& f : kFormats)
      if (Chosen(argc, argv, f.label) && !MeasureSpeed(pictavo, show, f, dir)) ++below;
  std::vector<bench::RenderShow> compared = {shows[0], shows[2]};
  if (Chosen(argc, argv, "gifsicle") && !bench::CompareGifs(pictavo, compared, dir)) ++below;
  if (Chosen(argc, argv, "ffmpeg") && !bench::CompareVideos(pictavo, compared, dir)) ++below;
  if (Chosen(argc, argv, "memory") && !MeasureLargeRenders(pictavo, shows[0].path, dir)) ++below;
  return below == 0 ? 0 : 1;
}
