// Writes the show files of the browser tests and benchmarks.
//   test: slide 1 shows four coloured quadrants for 1.5 seconds and goes off by a wipe from the
//         right straight into slide 2, the quadrants turned round with a mid-level colour that
//         checks the DAC conversion, for a minute. Only slide 2 has the F option.
//   bench: a cut to a slide held for a minute, for the time to the first picture and the CPU
//         time while a slide is held.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "authoring/show_writer.h"
#include "platform/real6.h"
#include "platform/vga.h"

namespace {

// Quadrant colours: top left, top right, bottom left, bottom right.
std::vector<uint8_t> Quadrants(const uint8_t colours[4]) {
  std::vector<uint8_t> pixels(kFrameBytes);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) pixels[size_t(y * 320 + x)] = colours[(y >= 100 ? 2 : 0) + (x >= 160 ? 1 : 0)];
  return pixels;
}

void SetLevels(uint8_t* palette, int colour, uint8_t r, uint8_t g, uint8_t b) {
  palette[colour * 3] = r;
  palette[colour * 3 + 1] = g;
  palette[colour * 3 + 2] = b;
}

authoring::SlideEntry MakeSlide(const char* name, const uint8_t colours[4], double seconds, const char* options,
                               int in_effect, int out_effect, bool direct) {
  authoring::SlideEntry s;
  s.name = name;
  s.description = "browser fixture";
  s.options = options;
  // 1 red, 2 green, 3 blue, 4 yellow, 5 the levels 32, 16, 48.
  SetLevels(s.palette, 1, 63, 0, 0);
  SetLevels(s.palette, 2, 0, 63, 0);
  SetLevels(s.palette, 3, 0, 0, 63);
  SetLevels(s.palette, 4, 63, 63, 0);
  SetLevels(s.palette, 5, 32, 16, 48);
  s.in_effect = int16_t(in_effect);
  s.out_effect = int16_t(out_effect);
  s.direct_flag = direct ? 1 : 0;
  Real6FromDouble(seconds, &s.duration);
  s.block = authoring::EncodeBlock(Quadrants(colours), BlockForm::RunLength);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "test") != 0 && std::strcmp(argv[1], "bench") != 0)) {
    std::fprintf(stderr, "usage: make_web_show test|bench SHOW_FILE\n");
    return 2;
  }
  static const uint8_t kFirst[4] = {1, 2, 3, 4};
  static const uint8_t kSecond[4] = {4, 5, 2, 1};
  std::vector<authoring::SlideEntry> slides;
  if (std::strcmp(argv[1], "test") == 0) {
    slides = {MakeSlide("FIRST", kFirst, 1.5, "", 0, 2, true), MakeSlide("SECOND", kSecond, 60.0, "F", 0, 0, true)};
  } else {
    slides = {MakeSlide("HELD", kFirst, 60.0, "", 0, 0, true), MakeSlide("NEXT", kSecond, 60.0, "", 0, 0, true)};
  }
  std::string error;
  if (!authoring::WriteFileAtomically(argv[2], authoring::BuildShowFile(slides), 0644, &error)) {
    std::fprintf(stderr, "make_web_show: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
