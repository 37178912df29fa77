// pictavo make on 70 large photographs and on the largest pictures the limits allow: wall
// time, CPU time and peak resident memory of the whole command, one picture at a time (-j 1)
// and on every core. The photographs are Debian's wallpapers in /usr/share/backgrounds (the
// ukui-wallpapers package) cut into 70 different pictures of 1920 x 1200, or without them
// photo-like pictures drawn here; the largest pictures are drawn here too.
// usage: make_bench PICTAVO PLAYER
#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/measured_run.h"
#include "bench/photo_pictures.h"
#include "authoring/picture/picture.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

using bench::Measured;

// One run of pictavo, measured from outside; its messages go to log.
Measured Run(const std::vector<std::string>& args, const fs::path& log) {
  return bench::RunMeasured(args, "/dev/null", log.string());
}

// 8-bit RGB of a part of a decoded picture.
std::vector<uint8_t> Crop(const picture::DecodedPicture& d, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (size_t c = 0; c < 3; ++c) {
        size_t at = (size_t(y0 + y) * d.width + x0 + x) * 4 + c;
        rgb[(size_t(y) * w + x) * 3 + c] = d.rgba8.empty() ? uint8_t(d.rgba[at] >> 8) : d.rgba8[at];
      }
  return rgb;
}

// 70 different photographs of 1920 x 1200 as 8-bit RGB: parts of the wallpapers where there
// are any, else drawn.
std::vector<std::vector<uint8_t>> Photographs(std::string* source) {
  constexpr uint32_t kW = 1920, kH = 1200;
  std::vector<std::vector<uint8_t>> photos;
  std::vector<fs::path> wallpapers;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/usr/share/backgrounds", ec))
    if (e.is_regular_file()) wallpapers.push_back(e.path());
  std::sort(wallpapers.begin(), wallpapers.end());
  for (const fs::path& path : wallpapers) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    picture::DecodedPicture d;
    std::string error;
    if (picture::DecodePicture(std::move(bytes), &d, &error) != picture::DecodeStatus::Ok || d.width < kW ||
        d.height < kH)
      continue;
    // Six parts of each, from the top left to the bottom right.
    for (uint32_t k = 0; k < 6 && photos.size() < 70; ++k)
      photos.push_back(Crop(d, (d.width - kW) * k / 5, (d.height - kH) * ((k * 3) % 6) / 5, kW, kH));
  }
  *source = photos.empty() ? "drawn" : "cut from " + std::to_string(wallpapers.size()) + " Debian wallpapers";
  for (uint32_t seed = 1; photos.size() < 70; ++seed) photos.push_back(bench::PhotoLike(int(kW), int(kH), seed));
  return photos;
}

// A GIF of 35 bytes whose screen is w x h and whose only picture is one pixel.
std::vector<uint8_t> TinyGif(uint32_t w, uint32_t h, uint8_t shade) {
  return {'G',        'I',
          'F',        '8',
          '9',        'a',
          uint8_t(w), uint8_t(w >> 8),
          uint8_t(h), uint8_t(h >> 8),
          0x80,       0,
          0,          shade,
          0,          0,
          255,        255,
          255,  // two colours
          ',',        0,
          0,          0,
          0,          1,
          0,          1,
          0,          0,  // a picture of 1 x 1 at the top left
          2,          2,
          0x44,       0x01,
          0,  // clear, colour 0, end
          ';'};
}

// A smooth picture, quick to draw at 8192 x 8192.
std::vector<uint8_t> Gradient(uint32_t w, uint32_t h, int bytes_per_sample) {
  std::vector<uint8_t> out(size_t(w) * h * 3 * size_t(bytes_per_sample));
  uint32_t seed = 1;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (uint32_t c = 0; c < 3; ++c) {
        seed = seed * 1103515245u + 12345u;
        // Grain of a few 8-bit levels; in 16 bits it would make the PNG larger than make takes.
        const uint32_t grain = bytes_per_sample == 1 ? (seed >> 20) & 0x3FF : 0;
        uint32_t v = (x * 65535 / w * (c + 1) / 3 + y * 65535 / h * (3 - c) / 3) / 2 + grain;
        size_t at = ((size_t(y) * w + x) * 3 + c) * size_t(bytes_per_sample);
        if (bytes_per_sample == 2) {
          out[at] = uint8_t(v >> 8);  // PNG samples are big-endian
          out[at + 1] = uint8_t(v);
        } else {
          out[at] = uint8_t(v >> 8);
        }
      }
  return out;
}

// A BMP of 24-bit rows, bottom row first, as the format stores them.
std::vector<uint8_t> Bmp(const std::vector<uint8_t>& rgb, uint32_t w, uint32_t h) {
  const uint32_t stride = (w * 3 + 3) / 4 * 4, size = 54 + stride * h;
  std::vector<uint8_t> b(size, 0);
  auto le32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  le32(2, size), le32(10, 54), le32(14, 40), le32(18, w), le32(22, h);
  b[26] = 1, b[28] = 24;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        b[54 + size_t(h - 1 - y) * stride + x * 3 + size_t(c)] = rgb[(size_t(y) * w + x) * 3 + size_t(2 - c)];
  return b;
}

void WriteManifest(const fs::path& dir, const std::vector<std::string>& images) {
  std::string text = "name = \"BENCH\"\n";
  for (const std::string& image : images) text += "[[slides]]\nimage = \"" + image + "\"\n";
  Write(dir / "show.toml", std::vector<uint8_t>(text.begin(), text.end()));
}

struct Case {
  std::string label;
  fs::path dir;
  double peak_goal_mb, wall_goal_s;  // 0: none
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_bench PICTAVO PLAYER\n");
    return 2;
  }
  const std::string pictavo = argv[1], player = argv[2];
  char pattern[] = "/tmp/pictavo-make-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 2;
  const fs::path root = pattern;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());

  std::string source;
  std::vector<std::vector<uint8_t>> photos = Photographs(&source);
  for (const char* kind : {"jpeg", "png"}) {
    fs::create_directories(root / kind);
    std::vector<std::string> names;
    for (size_t i = 0; i < photos.size(); ++i) {
      names.push_back("photo" + std::to_string(i + 1) + (kind[0] == 'j' ? ".jpg" : ".png"));
      Write(root / kind / names.back(),
            kind[0] == 'j' ? bench::Jpeg(photos[i], 1920, 1200) : bench::Png(photos[i], 1920, 1200));
    }
    WriteManifest(root / kind, names);
  }
  photos.clear();

  constexpr uint32_t kSide = 8192;  // the largest square the limits allow
  fs::create_directories(root / "gifs");
  std::vector<std::string> gifs;
  for (uint8_t i = 0; i < 8; ++i) {
    gifs.push_back("screen" + std::to_string(i) + ".gif");
    Write(root / "gifs" / gifs.back(), TinyGif(kSide, kSide, uint8_t(30 * i)));
  }
  WriteManifest(root / "gifs", gifs);
  fs::create_directories(root / "largest");
  {
    std::vector<uint8_t> rgb = Gradient(kSide, kSide, 1);
    Write(root / "largest/a.png", bench::Png(rgb, int(kSide), int(kSide)));
    Write(root / "largest/b.jpg", bench::Jpeg(rgb, int(kSide), int(kSide)));
    Write(root / "largest/c.bmp", Bmp(rgb, kSide, kSide));
  }
  Write(root / "largest/d.png", bench::RgbPng(Gradient(kSide, kSide, 2), kSide, kSide, 16));
  Write(root / "largest/e.gif", TinyGif(kSide, kSide, 99));
  WriteManifest(root / "largest", {"a.png", "b.jpg", "c.bmp", "d.png", "e.gif"});

  const Case cases[] = {
      {"70 JPEG photographs 1920x1200", root / "jpeg", 400, 3},
      {"70 PNG photographs 1920x1200", root / "png", 400, 3},
      {"8 GIFs of 35 bytes, 8192x8192", root / "gifs", 700, 0},
      {"8192x8192 PNG, JPEG, BMP, PNG16, GIF", root / "largest", 700, 0},
  };
  std::printf(
      "Photographs %s; %u cores. Goals: photographs under 400 MB and, on 15 cores or more, 3 s; the\n"
      "largest pictures under 700 MB.\n",
      source.c_str(), cores);
  std::printf("%-38s %5s %8s %8s %9s  %s\n", "pictures", "jobs", "wall", "CPU", "peak", "goal");
  int status = 0;
  for (const Case& c : cases) {
    for (unsigned jobs : {1u, cores}) {
      Measured m = Run({pictavo, "make", (c.dir / "show.toml").string(), "-o", (c.dir / "out").string(), "--player",
                        player, "--force", "-j", std::to_string(jobs)},
                       root / "make.log");
      bool met = m.code == 0 && m.peak_mb < c.peak_goal_mb;
      if (jobs == cores && cores >= 15 && c.wall_goal_s > 0) met = met && m.wall_s < c.wall_goal_s;
      std::printf("%-38s %5u %7.2fs %7.2fs %6.0f MB  %s\n", c.label.c_str(), jobs, m.wall_s, m.cpu_s, m.peak_mb,
                  m.code != 0 ? "FAILED to make"
                  : met       ? "met"
                              : "MISSED");
      if (!met) status = 1;
      if (m.code != 0) {
        std::ifstream log(root / "make.log");
        for (std::string line; std::getline(log, line);) std::printf("  %s\n", line.c_str());
      }
    }
  }
  fs::remove_all(root);
  return status;
}
