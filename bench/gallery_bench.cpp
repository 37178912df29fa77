// pictavo gallery on a collection of 500 different shows of 3 to 12 slides drawn here, loose
// and in a few folders: the site built from scratch (goal: under a minute), built again with
// nothing changed (goal: under 5 s), and again after one show changed; wall and CPU time and
// peak resident memory of the whole command, and what it wrote.
// usage: gallery_bench PICTAVO [SHOWS]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "authoring/show_writer.h"
#include "bench/measured_run.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDefaultShows = 500;
constexpr double kFromScratchGoalS = 60, kNothingChangedGoalS = 5;

void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A slide of its own for every show and slide number: bands, a disc and a patch of noise, so
// the blocks are mostly stored whole, as photographs are, and not all of one size.
authoring::SlideEntry DrawnSlide(int show, int slide) {
  authoring::SlideEntry e;
  e.name = "S" + std::to_string(show) + "-" + std::to_string(slide);
  e.description = "Show " + std::to_string(show) + ", picture " + std::to_string(slide);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) e.palette[i * 3 + c] = uint8_t((i * (c + 1) + show * 7 + slide * 13) % 64);
  std::vector<uint8_t> pixels(64000);
  uint32_t noise = uint32_t(show * 7919 + slide * 104729 + 1);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const int dx = x - 160 - slide * 5, dy = y - 100 + show % 40;
      uint8_t v = uint8_t((y / (4 + show % 9) + slide * 17) % 256);
      if (dx * dx + dy * dy < 3600) v = uint8_t(200 + show % 50);
      if (x > 160 && y > 40 + slide) {
        noise = noise * 1664525u + 1013904223u;
        v = uint8_t(noise >> 24);
      }
      pixels[size_t(y) * 320 + size_t(x)] = v;
    }
  e.block = authoring::EncodeSmallestBlock(pixels);
  Real6FromDouble(1.5 + (show + slide) % 7, &e.duration);
  e.in_effect = int16_t((show + slide) % 12);
  e.out_effect = int16_t((show * 3 + slide) % 12);
  return e;
}

std::vector<uint8_t> DrawnShow(int show, int variant = 0) {
  std::vector<authoring::SlideEntry> slides;
  for (int s = 0; s < 3 + show % 10; ++s) slides.push_back(DrawnSlide(show + variant * 100000, s));
  return authoring::BuildShowFile(slides);
}

struct Measured : bench::Measured {
  std::string said;  // the first line it wrote
};

Measured Run(const std::vector<std::string>& args, const fs::path& out) {
  Measured m;
  static_cast<bench::Measured&>(m) = bench::RunMeasured(args, out.string(), out.string());
  std::ifstream in(out);
  std::getline(in, m.said);
  return m;
}

bool Report(const char* what, const Measured& m, double goal_s) {
  const bool met = m.code == 0 && (goal_s <= 0 || m.wall_s < goal_s);
  std::printf("%-26s %7.2f s wall %8.2f s CPU %7.0f MB peak  %s%s\n", what, m.wall_s, m.cpu_s, m.peak_mb,
              m.said.c_str(), goal_s > 0 ? (met ? "  (goal met)" : "  (GOAL MISSED)") : "");
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gallery_bench PICTAVO [SHOWS]\n");
    return 2;
  }
  const std::string pictavo = argv[1];
  const int shows = argc > 2 ? std::atoi(argv[2]) : kDefaultShows;
  test_support::TempDir dir("gallery-bench");
  const fs::path collection = dir.Path("collection"), site = dir.Path("site"), player = dir.Path("player");
  fs::create_directories(player);
  Write(player / "pictavo-show.js", {'/', '/'});
  Write(player / "pictavo-web.wasm", std::vector<uint8_t>(1 << 20, 0));
  uint64_t bytes = 0;
  for (int i = 0; i < shows; ++i) {
    const fs::path folder = collection / ("disk" + std::to_string(i % 8));
    fs::create_directories(folder);
    std::vector<uint8_t> show = DrawnShow(i);
    bytes += show.size();
    Write(folder / ("SHOW" + std::to_string(i) + ".EXE"), show);
  }
  std::printf("%d shows, %.1f MB, on %u cores\n", shows, double(bytes) / 1e6, std::thread::hardware_concurrency());
  const std::vector<std::string> args = {pictavo,       "gallery",      collection.string(), "-o",
                                         site.string(), "--web-player", player.string()};
  const fs::path said = dir.Path("said.txt");
  bool met = Report("from scratch", Run(args, said), kFromScratchGoalS);
  met = Report("nothing changed", Run(args, said), kNothingChangedGoalS) && met;
  Write(collection / "disk0" / "SHOW0.EXE", DrawnShow(0, 1));
  met = Report("one show changed", Run(args, said), kNothingChangedGoalS) && met;
  return met ? 0 : 1;
}
