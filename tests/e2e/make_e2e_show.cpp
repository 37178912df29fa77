// Writes the end-to-end fixture: a stamped player and its two-slide show in one directory.
// Slide 1 shows four coloured quadrants for four seconds; slide 2 turns them round, with a
// mid-level colour that checks the DAC conversion, and stays up for a minute. The F option is
// on slide 2 only, so the status byte reads 0 during slide 1 and 1 from slide 2 on.
#include <cstdio>
#include <string>
#include <vector>

#include "authoring/show_writer.h"
#include "tests/support/quadrant_show.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_e2e_show TEMPLATE_PLAYER DIRECTORY NAME\n");
    return 2;
  }
  std::string dir = argv[2];
  std::string name = argv[3];
  using test_support::kQuadrantsFirst, test_support::kQuadrantsSecond, test_support::MakeQuadrantSlide;
  const char* const kDescription = "end-to-end fixture";
  std::vector<authoring::SlideEntry> slides{MakeQuadrantSlide({"FIRST", kQuadrantsFirst, 4.0, ""}, kDescription),
                                            MakeQuadrantSlide({"SECOND", kQuadrantsSecond, 60.0, "F"}, kDescription)};
  std::string error;
  if (!authoring::WriteFileAtomically(dir + "/" + name + ".exe", authoring::BuildShowFile(slides), 0644, &error) ||
      !authoring::StampPlayer(argv[1], dir + "/player", name, &error)) {
    std::fprintf(stderr, "make_e2e_show: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
