// The GIF and video comparisons of the render benchmark. A video's PSNR is taken in RGB against
// the lossless render enlarged to the video's size by nearest neighbour, frame by frame: the
// average from the mean squared error of all frames (as FFmpeg's psnr filter gives it), and
// the worst single frame.
#include "bench/render_quality.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace bench {

namespace {

constexpr double kGifGoalPercent = 10;  // gifsicle -O3 at most this much smaller
// Both limits are inclusive and must hold together. They apply to Pictavo's own video; FFmpeg's
// figures are printed beside it and decide nothing.
constexpr double kAverageGoalDb = 40, kWorstGoalDb = 36;

// Single quotes make the shell take spaces, $ and * in a path literally.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Runs a shell command and returns its wall time in seconds, or -1 when it fails.
double Timed(const std::string& command) {
  auto start = std::chrono::steady_clock::now();
  // A non-zero status covers both a shell that could not start and a command that failed. No real
  // duration is negative, so callers test for a result below 0.
  if (std::system(command.c_str()) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Kilobytes(const std::string& path) {
  // The error_code overload does not throw when the file is missing, so a failed encode shows as 0
  // KB in the table.
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  return ec ? 0 : double(size) / 1024;
}

bool Installed(const char* program) {
  // The shell's own command -v exits with 0 when it finds the program, so nothing has to be run to
  // test for it.
  return std::system(("command -v " + std::string(program) + " > /dev/null").c_str()) == 0;
}

struct Psnr {
  // -1 means not measured. It lies below both goals, so a failed measurement counts as a miss.
  double average = -1, worst = -1;
};

// The video against the lossless 320 x 200 render, enlarged to the video's size.
Psnr MeasurePsnr(const std::string& video, const std::string& reference, int width, int height,
                 const std::string& dir) {
  // The psnr filter writes one line per frame to this file, and each measurement replaces the last
  // one's.
  std::string stats = dir + "/psnr.txt";
  // Frames are paired by number: Matroska rounds timestamps to milliseconds.
  std::string graph =
      "[0:v]settb=1/1000,setpts=N*10,format=rgb24[a];[1:v]settb=1/1000,setpts=N*10,scale=" + std::to_string(width) +
      ":" + std::to_string(height) + ":flags=neighbor,format=rgb24[b];[a][b]psnr=stats_file=" + stats;
  Psnr p;
  // The order of the inputs matters: [0:v] is the video under test, [1:v] the reference that gets
  // enlarged. The null output discards the frames, and /dev/null keeps ffmpeg from reading the
  // terminal.
  if (std::system(("ffmpeg -v quiet -i " + Quoted(video) + " -i " + Quoted(reference) + " -lavfi '" + graph +
                   "' -f null - < /dev/null")
                      .c_str()) != 0)
    return p;
  std::ifstream in(stats);
  double sum = 0;
  long frames = 0;
  // Stays infinite when every frame is identical to the reference, which then passes the
  // worst-frame goal.
  double worst = INFINITY;
  for (std::string line; std::getline(in, line);) {
    size_t m = line.find("mse_avg:"), q = line.find("psnr_avg:");
    if (m == std::string::npos || q == std::string::npos) continue;
    // 8 is the length of "mse_avg:", as 9 below is that of "psnr_avg:", so atof starts at the
    // number itself.
    sum += std::atof(line.c_str() + m + 8);
    ++frames;
    // An identical frame has a PSNR of "inf" and cannot be the worst, but its zero error still
    // counts in the average.
    if (line.compare(q + 9, 3, "inf") != 0) worst = std::min(worst, std::atof(line.c_str() + q + 9));
  }
  if (frames == 0) return p;
  double mse = sum / double(frames);
  // The errors are averaged before the logarithm, so one perfect frame cannot make the result
  // infinite. Frames with errors of 0 and 13.005 average 6.5025, and 65025 / 6.5025 = 10000 gives
  // 40 dB.
  p.average = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : INFINITY;
  p.worst = worst;
  return p;
}

// The stored size of a video's first stream.
bool ProbeSize(const std::string& video, int* width, int* height) {
  // csv=p=0 leaves out the section name, so ffprobe prints just "640,400", the form fscanf reads
  // below.
  std::string command =
      "ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 " + Quoted(video);
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return false;
  bool ok = std::fscanf(p, "%d,%d", width, height) == 2;
  ::pclose(p);
  return ok;
}

// FFmpeg's encode of the same frames at the same size with the encoder and settings Pictavo's
// default gives that format.
struct Yardstick {
  const char* label;
  // Names both files: Pictavo's as it stands, FFmpeg's with "ffmpeg-" in front, so neither
  // overwrites the other.
  const char* output;
  const char* encoder;  // ffmpeg's options for it
};

const Yardstick kVideos[] = {
    {"MP4 (x264)", "show.mp4",
     "-c:v libx264 -preset veryfast -qp 18 -bf 0 -g 140 -x264-params rc-lookahead=0:trellis=1:scenecut=0:weightp=0"},
    {"WebM (VP9)", "show.webm",
     "-c:v libvpx-vp9 -deadline realtime -cpu-used 7 -row-mt 1 -lag-in-frames 0 -crf 12 -b:v 0 -aq-mode 0 "
     "-tune-content screen -g 140"},
};

}  // namespace

bool CompareGifs(const std::string& pictavo, const std::vector<RenderShow>& shows, const std::string& dir) {
  if (!Installed("gifsicle")) {
    std::printf("\nGIF against gifsicle -O3: gifsicle is not installed\n");
    return false;
  }
  std::printf("\n%-18s %12s %8s %12s %8s %8s  %s\n", "GIF (4:3)", "pictavo", "render s", "gifsicle -O3", "O3 s",
              "smaller", "goal");
  bool met = true;
  for (const RenderShow& show : shows) {
    std::string gif = dir + "/cmp.gif", optimised = dir + "/cmp-O3.gif";
    double ours_s = Timed(Quoted(pictavo) + " render " + Quoted(show.path) + " " + Quoted(gif) + " -y -q");
    // gifsicle runs only after a successful render; otherwise -1 is passed on, so the one test
    // below catches either failure.
    double theirs_s = ours_s < 0 ? -1 : Timed("gifsicle -O3 --no-warnings " + Quoted(gif) + " -o " + Quoted(optimised));
    if (theirs_s < 0) {
      std::printf("%-18s failed\n", show.label.c_str());
      met = false;
      continue;
    }
    double ours = Kilobytes(gif), theirs = Kilobytes(optimised);
    // 1000 KB cut to 920 KB is 8 % and meets the goal; 880 KB is 12 % and misses it. A larger
    // gifsicle file gives a negative figure, which also passes.
    double smaller = 100 * (1 - theirs / ours);
    bool ok = smaller <= kGifGoalPercent;
    met = met && ok;
    std::printf("%-18s %9.0f KB %8.2f %9.0f KB %8.2f %7.1f%%  <= %.0f%% %s\n", show.label.c_str(), ours, ours_s, theirs,
                theirs_s, smaller, kGifGoalPercent, ok ? "met" : "NOT MET");
    std::fflush(stdout);
  }
  return met;
}

bool CompareVideos(const std::string& pictavo, const std::vector<RenderShow>& shows, const std::string& dir) {
  if (!Installed("ffmpeg") || !Installed("ffprobe")) {
    std::printf("\nVideos against FFmpeg: ffmpeg is not installed\n");
    return false;
  }
  std::printf("\n%-18s %-11s %9s %11s %8s %8s  %-24s %11s %8s %8s\n", "video (default)", "format", "size",
              "PSNR avg dB", "worst", "render s", "goal (40 avg, 36 worst)", "ffmpeg size", "avg dB", "worst");
  bool met = true;
  for (const RenderShow& show : shows) {
    // One lossless render per show serves both formats, as FFmpeg's input and as the picture both
    // encodes are measured against. Without it the show is skipped and counts as a miss.
    std::string reference = dir + "/reference.mkv";
    if (Timed(Quoted(pictavo) + " render " + Quoted(show.path) + " " + Quoted(reference) +
              " --lossless --aspect 1:1 -y -q") < 0) {
      std::printf("%-18s the lossless render failed\n", show.label.c_str());
      met = false;
      continue;
    }
    for (const Yardstick& y : kVideos) {
      std::string ours = dir + "/" + y.output;
      std::string theirs = dir + "/ffmpeg-" + y.output;
      double render_s = Timed(Quoted(pictavo) + " render " + Quoted(show.path) + " " + Quoted(ours) + " -y -q");
      int width = 0, height = 0;
      // The size is read from Pictavo's finished file, because FFmpeg's encode and both PSNR
      // measurements must use the same one.
      if (render_s < 0 || !ProbeSize(ours, &width, &height)) {
        std::printf("%-18s %-11s failed\n", show.label.c_str(), y.label);
        met = false;
        continue;
      }
      std::ostringstream encode;
      encode << "ffmpeg -v error -y -i " << Quoted(reference) << " -vf scale=" << width << ":" << height
             << ":flags=neighbor,format=yuv420p " << y.encoder << " " << Quoted(theirs) << " < /dev/null";
      // If FFmpeg's encode fails, the row is still printed, with -1 for its PSNR, and the goal is
      // judged as usual.
      bool encoded = Timed(encode.str()) >= 0;
      Psnr mine = MeasurePsnr(ours, reference, width, height, dir);
      Psnr other = encoded ? MeasurePsnr(theirs, reference, width, height, dir) : Psnr{};
      bool ok = mine.average >= kAverageGoalDb && mine.worst >= kWorstGoalDb;
      met = met && ok;
      char size[32];
      std::snprintf(size, sizeof size, "%dx%d", width, height);
      std::printf("%-18s %-11s %6.0f KB %11.2f %8.2f %8.2f  %-24s %8.0f KB %8.2f %8.2f\n", show.label.c_str(), y.label,
                  Kilobytes(ours), mine.average, mine.worst, render_s,
                  (std::string(size) + (ok ? " met" : " NOT MET")).c_str(), Kilobytes(theirs), other.average,
                  other.worst);
      std::fflush(stdout);
    }
  }
  return met;
}

}  // namespace bench
