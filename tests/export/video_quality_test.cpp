// The default lossy videos against the exact frames: a small show of the hardest frames for an
// encoder (interleaved dissolves, random rows and columns) rendered to .mp4 and .webm at their
// defaults, decoded by FFmpeg and compared in RGB with the retraces the player presents,
// enlarged to the video's size by nearest neighbour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/vga.h"
#include "tests/export/export_fixture.h"

namespace {

using namespace export_test;

constexpr int64_t kLateKeyNs = 8'000'000'000;
constexpr double kAverageDb = 40, kWorstDb = 36;

SlideSetup Slide(double duration, int16_t in, int16_t out) {
  SlideSetup s;
  s.duration = duration;
  s.in_effect = in;
  s.out_effect = out;
  return s;
}

// Interleave13 in and RandomRowsAndColumns out, then Interleave23 in and RandomRows out.
const std::vector<SlideSetup> kHardShow = {Slide(0.2, 10, 9), Slide(0.2, 11, 8)};

struct Quality {
  size_t frames = 0;
  double average_db = 0, worst_db = INFINITY;
  size_t worst_frame = 0;
};

double Db(double mse) { return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : INFINITY; }

// The video's frames, decoded one by one, against the presented retraces in order: the PSNR of
// all frames' mean squared error, and the worst frame's.
Quality Measure(const std::string& video, int width, int height, const std::vector<Retrace>& reference) {
  Quality q;
  std::string command = "ffmpeg -v error -i '" + video + "' -f rawvideo -pix_fmt rgb24 -";
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return q;
  std::vector<uint8_t> frame(size_t(width) * height * 3);
  double total = 0;
  while (q.frames < reference.size() && std::fread(frame.data(), 1, frame.size(), p) == frame.size()) {
    const Retrace& r = reference[q.frames];
    double squared = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        int from = (y * kFrameHeight / height) * kFrameWidth + x * kFrameWidth / width;
        const uint8_t* got = &frame[(size_t(y) * width + x) * 3];
        for (int c = 0; c < 3; ++c) {
          double d = double(got[c]) - DacLevelTo8Bit(r.dac[size_t(r.pixels[size_t(from)]) * 3 + size_t(c)]);
          squared += d * d;
        }
      }
    double mse = squared / double(frame.size());
    total += mse;
    if (Db(mse) < q.worst_db) {
      q.worst_db = Db(mse);
      q.worst_frame = q.frames;
    }
    ++q.frames;
  }
  ::pclose(p);
  if (q.frames > 0) q.average_db = Db(total / double(q.frames));
  return q;
}

// Each lossy video at its defaults is stored twice enlarged, shows at 4:3, and stays sharp in
// its worst frame as on average.
TEST(VideoQuality, DefaultVideosKeepTheDissolvesSharp) {
  TempDir dir;
  std::string show = WriteShow(dir, "HARD", kHardShow);
  std::vector<Retrace> reference = PresentedRetraces(show, kLateKeyNs);
  ASSERT_FALSE(reference.empty());
  for (const char* video : {"hard.mp4", "hard.webm"}) {
    RenderRun r = Render(dir, "'" + show + "' " + video);
    ASSERT_EQ(r.code, 0) << video << "\n" << r.err;
    std::map<std::string, std::string> p = Probe(dir.Path(video));
    EXPECT_EQ(p["width"], "640") << video;
    EXPECT_EQ(p["height"], "400") << video;
    EXPECT_EQ(p["display_aspect_ratio"], "4:3") << video;
    Quality q = Measure(dir.Path(video), std::stoi(p["width"]), std::stoi(p["height"]), reference);
    EXPECT_EQ(std::to_string(q.frames), p["nb_read_frames"]) << video;
    EXPECT_GT(q.frames, 100u) << video;
    EXPECT_GE(q.average_db, kAverageDb) << video;
    EXPECT_GE(q.worst_db, kWorstDb) << video << ": frame " << q.worst_frame;
  }
}

}  // namespace
