// Shows for the render tests, the frames the player presents on the virtual host for them (a
// reference taken in a child process by a presenter of the test's own), and running pictavo
// render and reading back what it wrote.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "authoring/show_writer.h"
#include "tests/support/temp_dir.h"

namespace export_test {

using test_support::TempDir;

struct SlideSetup {
  double duration = 0.5;
  int16_t in_effect = 0;
  int16_t out_effect = 0;
  uint8_t direct = 0;
  std::string options;
  bool broken_image = false;  // the image block lies beyond the end of the file
};
// Slide id's own picture (never colour 0) and palette, different from every other id's.
std::vector<uint8_t> SlidePixels(int id);
void SlidePalette(int id, uint8_t levels[768]);
authoring::SlideEntry MakeSlide(int id, const SlideSetup& setup);
// Writes the show as dir/NAME.exe and returns its path.
std::string WriteShow(const TempDir& dir, const std::string& name, const std::vector<SlideSetup>& slides);

// One retrace the player presented in the 256-colour mode.
struct Retrace {
  int64_t retrace;
  int64_t time_ns;
  std::vector<uint8_t> pixels;  // 64000
  std::vector<uint8_t> dac;     // 768 six-bit levels
};
// The retraces the player presents for the show at path on the virtual host from power-on at
// midnight, with a key at key_at_ns of machine time, until the program ends.
std::vector<Retrace> PresentedRetraces(const std::string& show_path, int64_t key_at_ns);

struct RenderRun {
  int code;
  std::string out;
  std::string err;
};
// pictavo render with arguments (quoted for the shell), in dir.
RenderRun Render(const TempDir& dir, const std::string& arguments);

struct IndexedPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> palette;  // 768 bytes, 8-bit
};
bool ReadIndexedPng(const std::string& path, IndexedPicture* picture, std::string* error);

// The numbers in the names of dir's files that match prefix + digits + suffix, in order.
std::vector<int64_t> FrameNumbers(const std::string& dir, const std::string& prefix, const std::string& suffix);

// The first video stream's fields as ffprobe gives them (codec, pixel format, size, rate,
// display aspect, frames counted by decoding), by name.
std::map<std::string, std::string> Probe(const std::string& file);

}  // namespace export_test
