// Writes the end-to-end fixture: a stamped player and its two-slide show in one directory.
// Slide 1 shows four coloured quadrants for four seconds; slide 2 turns them round, with a
// mid-level colour that checks the DAC conversion, and stays up for a minute. The F option is
// on slide 2 only, so the status byte reads 0 during slide 1 and 1 from slide 2 on.
#include <cstdio>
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

authoring::SlideEntry MakeSlide(const char* name, const uint8_t colours[4], double seconds, const char* options) {
  authoring::SlideEntry s;
  s.name = name;
  s.description = "end-to-end fixture";
  s.options = options;
  // 1 red, 2 green, 3 blue, 4 yellow, 5 the levels 32, 16, 48.
  SetLevels(s.palette, 1, 63, 0, 0);
  SetLevels(s.palette, 2, 0, 63, 0);
  SetLevels(s.palette, 3, 0, 0, 63);
  SetLevels(s.palette, 4, 63, 63, 0);
  SetLevels(s.palette, 5, 32, 16, 48);
  s.in_effect = 0;
  s.out_effect = 0;
  s.direct_flag = 1;
  Real6FromDouble(seconds, &s.duration);
  s.block = authoring::EncodeBlock(Quadrants(colours), BlockForm::RunLength);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_e2e_show TEMPLATE_PLAYER DIRECTORY NAME\n");
    return 2;
  }
  std::string dir = argv[2];
  std::string name = argv[3];
  static const uint8_t kFirst[4] = {1, 2, 3, 4};
  static const uint8_t kSecond[4] = {4, 5, 2, 1};
  std::vector<authoring::SlideEntry> slides{MakeSlide("FIRST", kFirst, 4.0, ""),
                                           MakeSlide("SECOND", kSecond, 60.0, "F")};
  std::string error;
  if (!authoring::WriteFileAtomically(dir + "/" + name + ".exe", authoring::BuildShowFile(slides), 0644, &error) ||
      !authoring::StampPlayer(argv[1], dir + "/player", name, &error)) {
    std::fprintf(stderr, "make_e2e_show: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
