// Render speed: pictavo render of the demo show and of a 70-slide show to each format, as a
// multiple of real time (show time rendered over wall time). The goals: at least 100x for PNG
// frames, GIF and MP4 at scale 1, at least 10x for MP4 at 1440 x 1080. Then the peak resident
// memory of a render at 1920 x 1080 and 3840 x 2160 in every video format (goal: under 1.5 GB
// at 4K).
// usage: render_bench PICTAVO [FORMAT...]   (formats by a part of their label, e.g. MP4; "memory" for
// the memory table alone)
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

#include "authoring/show_writer.h"
#include "platform/real6.h"
#include "platform/vga.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Seventy pictures of rings, bands and noise, each with its own palette, every effect in turn,
// both kinds of change, two to four seconds each.
std::vector<uint8_t> SeventySlideShow() {
  std::vector<authoring::SlideEntry> slides;
  uint32_t noise = 12345;
  for (int id = 0; id < 70; ++id) {
    authoring::SlideEntry s;
    s.name = "B" + std::to_string(id + 1);
    s.description = "bench slide " + std::to_string(id + 1);
    for (int c = 0; c < kDacEntries; ++c) {
      s.palette[3 * c] = uint8_t((c + id * 7) % 64);
      s.palette[3 * c + 1] = uint8_t((c * 3 / 4 + id * 11) % 64);
      s.palette[3 * c + 2] = uint8_t((255 - c + id * 3) / 4 % 64);
    }
    std::vector<uint8_t> pixels(kFrameBytes);
    for (int y = 0; y < kFrameHeight; ++y)
      for (int x = 0; x < kFrameWidth; ++x) {
        int dx = x - 160 + id, dy = y - 100;
        uint8_t v = uint8_t(int(std::sqrt(double(dx * dx + dy * dy)) * (1 + id % 5)) + id * 13);
        if (id % 3 == 0) {
          noise = noise * 1664525u + 1013904223u;
          v = uint8_t(v + (noise >> 29));
        }
        pixels[size_t(y * kFrameWidth + x)] = v;
      }
    s.block = authoring::EncodeSmallestBlock(pixels);
    s.in_effect = int16_t(id % 12);
    s.out_effect = int16_t((id * 5 + 3) % 12);
    s.direct_flag = uint8_t(id % 4 == 1);
    Real6FromDouble(2.0 + (id % 3), &s.duration);
    slides.push_back(std::move(s));
  }
  return authoring::BuildShowFile(slides);
}

struct Format {
  const char* label;
  const char* output;
  const char* options;
  double goal;  // multiple of real time; 0: none
};

const Format kFormats[] = {
    {"PNG frames", "frames/", "", 100},
    {"GIF", "show.gif", "", 100},
    {"MP4 320x200", "show.mp4", "", 100},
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

// The GIF of each show against gifsicle -O3 of the same file (goal: at most 10 % smaller).
bool CompareGifs(const std::string& pictavo, const std::vector<std::pair<std::string, std::string>>& shows,
                 const std::string& dir) {
  if (std::system("command -v gifsicle > /dev/null") != 0) {
    std::printf("\nGIF against gifsicle -O3: gifsicle is not installed\n");
    return true;
  }
  std::printf("\n%-18s %12s %12s %8s %8s  %s\n", "GIF (4:3)", "pictavo", "gifsicle -O3", "smaller", "O3 s", "goal");
  bool met = true;
  for (const auto& [label, path] : shows) {
    std::string gif = dir + "/cmp.gif", optimised = dir + "/cmp-O3.gif";
    if (std::system(("'" + pictavo + "' render '" + path + "' '" + gif + "' -y -q").c_str()) != 0) return false;
    auto start = std::chrono::steady_clock::now();
    if (std::system(("gifsicle -O3 --no-warnings '" + gif + "' -o '" + optimised + "'").c_str()) != 0) return false;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double ours = double(fs::file_size(gif)), theirs = double(fs::file_size(optimised));
    double smaller = 100 * (1 - theirs / ours);
    bool ok = smaller <= 10;
    met = met && ok;
    std::printf("%-18s %9.0f KB %9.0f KB %7.1f%% %8.2f  <= 10%% %s\n", label.c_str(), ours / 1024, theirs / 1024,
                smaller, seconds, ok ? "met" : "NOT MET");
  }
  return met;
}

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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: render_bench PICTAVO [FORMAT...]\n");
    return 2;
  }
  std::string pictavo = fs::absolute(argv[1]).string();
  test_support::TempDir scratch("render-bench");
  const std::string& dir = scratch.path;
  std::string error;
  if (std::system(("'" + pictavo + "' demo '" + dir + "/demo' > /dev/null").c_str()) != 0 ||
      !authoring::WriteFileAtomically(dir + "/SEVENTY.exe", SeventySlideShow(), 0644, &error)) {
    std::fprintf(stderr, "render_bench: cannot write the shows %s\n", error.c_str());
    return 2;
  }
  struct Show {
    const char* label;
    std::string path;
  };
  const Show shows[] = {{"demo (13 slides)", dir + "/demo/GALVORN.exe"}, {"70 slides", dir + "/SEVENTY.exe"}};
  int below = 0;
  // CPU time is the work itself; on a machine shared with other work the wall time is longer.
  std::printf("%-18s %-20s %8s %8s %8s %8s %9s  %s\n", "show", "format", "show s", "wall s", "cpu s", "speed",
              "per core", "goal");
  for (const Show& show : shows) {
    for (const Format& f : kFormats) {
      bool chosen = argc == 2;
      for (int i = 2; i < argc; ++i) chosen = chosen || std::string(f.label).find(argv[i]) != std::string::npos;
      if (!chosen) continue;
      std::string out = dir + "/out";
      fs::remove_all(out);
      fs::create_directories(out);
      std::string log = dir + "/log.txt";
      std::string command = "cd '" + out + "' && '" + pictavo + "' render '" + show.path + "' " + f.output + " " +
                            f.options + " > '" + log + "' 2>&1";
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
        std::printf("%-18s %-20s failed: %s\n", show.label, f.label, text.c_str());
        ++below;
        continue;
      }
      double speed = show_s / wall;
      bool ok = f.goal == 0 || speed >= f.goal;
      if (!ok) ++below;
      char goal[32] = "";
      if (f.goal > 0) std::snprintf(goal, sizeof goal, ">= %.0fx %s", f.goal, ok ? "met" : "NOT MET");
      std::printf("%-18s %-20s %8.2f %8.3f %8.2f %7.0fx %8.0fx  %s\n", show.label, f.label, show_s, wall, cpu, speed,
                  show_s / cpu, goal);
      std::fflush(stdout);
    }
  }
  bool gifs = argc == 2;
  for (int i = 2; i < argc; ++i) gifs = gifs || std::string("GIF").find(argv[i]) != std::string::npos;
  if (gifs && !CompareGifs(pictavo, {{shows[0].label, shows[0].path}, {shows[1].label, shows[1].path}}, dir)) ++below;
  bool chosen = argc == 2;
  for (int i = 2; i < argc; ++i) chosen = chosen || std::string("memory").find(argv[i]) != std::string::npos;
  if (chosen && !MeasureLargeRenders(pictavo, shows[0].path, dir)) ++below;
  return below == 0 ? 0 : 1;
}
