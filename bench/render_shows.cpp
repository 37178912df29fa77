// The render benchmarks' shows. The photographs are drawn at 640 x 480 (4:3, as make fits them
// to the screen), two seconds each with every effect in turn, so the interleaved dissolves and
// random rows, the hardest frames for a video encoder, come with grain and smooth light.
#include "bench/render_shows.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "authoring/show_writer.h"
#include "bench/photo_pictures.h"
#include "platform/real6.h"
#include "platform/vga.h"

namespace fs = std::filesystem;

namespace bench {

namespace {

constexpr int kSlides = 70;
constexpr int kPhotoWidth = 640, kPhotoHeight = 480;

// Seventy pictures of rings, bands and noise, each with its own palette, every effect in turn,
// both kinds of change, two to four seconds each.
std::vector<uint8_t> SeventySlideShow() {
  std::vector<authoring::SlideEntry> slides;
  uint32_t noise = 12345;
  for (int id = 0; id < kSlides; ++id) {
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

bool WritePhotoShow(const std::string& pictavo, const std::string& dir, std::string* error) {
  fs::create_directories(dir + "/photos");
  for (int i = 0; i < kSlides; ++i) {
    std::vector<uint8_t> jpeg = Jpeg(PhotoLike(kPhotoWidth, kPhotoHeight, uint32_t(i + 1)), kPhotoWidth, kPhotoHeight);
    char name[32];
    std::snprintf(name, sizeof name, "/photos/photo%02d.jpg", i + 1);
    std::ofstream(dir + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
  }
  std::string command = "'" + pictavo + "' make '" + dir + "/photos' -o '" + dir +
                        "' --name PHOTOS --duration 2 --effect cycle -y > /dev/null";
  if (std::system(command.c_str()) != 0) {
    *error = "pictavo make of the photographs failed";
    return false;
  }
  return true;
}

}  // namespace

bool WriteRenderShows(const std::string& pictavo, const std::string& dir, std::vector<RenderShow>* shows,
                      std::string* error) {
  if (std::system(("'" + pictavo + "' demo '" + dir + "/demo' > /dev/null").c_str()) != 0) {
    *error = "pictavo demo failed";
    return false;
  }
  if (!authoring::WriteFileAtomically(dir + "/SEVENTY.exe", SeventySlideShow(), 0644, error)) return false;
  if (!WritePhotoShow(pictavo, dir, error)) return false;
  *shows = {{"demo (13 slides)", dir + "/demo/GALVORN.exe"},
            {"70 slides", dir + "/SEVENTY.exe"},
            {"70 photographs", dir + "/PHOTOS.exe"}};
  return true;
}

}  // namespace bench
