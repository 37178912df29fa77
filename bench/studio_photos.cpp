// Writes photograph-like JPEG files for the studio's benchmark, as a camera would hand them over.
// usage: studio_photos DIR COUNT [WIDTH HEIGHT]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/photo_pictures.h"

// Generates COUNT pictures in memory, encodes each as JPEG and writes it into DIR, which is
// created along with its parents when absent. Files of the same name are overwritten, and the
// first failed write ends the run, leaving the earlier photos in place.
int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: studio_photos DIR COUNT [WIDTH HEIGHT]\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  // atoi gives 0 for text that does not begin with a number, so the check below refuses it.
  const int count = std::atoi(argv[2]);
  const int w = argc == 5 ? std::atoi(argv[3]) : 1920, h = argc == 5 ? std::atoi(argv[4]) : 1280;
  if (count <= 0 || w <= 0 || h <= 0) {
    std::fprintf(stderr, "studio_photos: COUNT, WIDTH and HEIGHT are numbers above 0\n");
    return 2;
  }
  std::filesystem::create_directories(dir);
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "photo-%02d.jpg", i + 1);
    const std::vector<uint8_t> jpeg = bench::Jpeg(bench::PhotoLike(w, h, uint32_t(i + 1)), w, h);
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    if (!out) {
      std::fprintf(stderr, "studio_photos: %s could not be written\n", (dir / name).c_str());
      return 1;
    }
  }
  return 0;
}
