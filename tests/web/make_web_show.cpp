// Writes the show files of the browser tests and benchmarks.
//   test: slide 1 shows four coloured quadrants for 1.5 seconds and goes off by a wipe from the
//         right straight into slide 2, the quadrants turned round with a mid-level colour that
//         checks the DAC conversion, for a minute. Only slide 2 has the F option.
//   bench: a cut to a slide held for a minute, for the time to the first picture and the CPU
//         time while a slide is held.
//   random: the quadrants for half a second, then random columns (their order drawn once at
//         power-on from the time of day) into the turned-round quadrants, for a minute.
//   loop: the turned-round quadrants for one second, then the X option ends the show.
//   effects: twelve slides of a tenth of a second, the two quadrant pictures by turns, each
//         going off by the next effect, for the CPU time of effects back to back.
#include <cstdio>
#include <string>
#include <vector>

#include "authoring/show_writer.h"
#include "tests/support/quadrant_show.h"

int main(int argc, char** argv) {
  const std::string kind = argc == 3 ? argv[1] : "";
  if (kind != "test" && kind != "bench" && kind != "loop" && kind != "effects" && kind != "random") {
    std::fprintf(stderr, "usage: make_web_show test|bench|loop|effects|random SHOW_FILE\n");
    return 2;
  }
  using test_support::kQuadrantsFirst, test_support::kQuadrantsSecond, test_support::MakeQuadrantSlide;
  const char* const kDescription = "browser fixture";
  std::vector<authoring::SlideEntry> slides;
  if (kind == "test") {
    slides = {MakeQuadrantSlide({"FIRST", kQuadrantsFirst, 1.5, "", 0, 2}, kDescription),
              MakeQuadrantSlide({"SECOND", kQuadrantsSecond, 60.0, "F"}, kDescription)};
  } else if (kind == "effects") {
    const int kEffects = 12;
    for (int i = 0; i < kEffects; ++i)
      slides.push_back(MakeQuadrantSlide(
          {i % 2 ? "ODD" : "EVEN", i % 2 ? kQuadrantsSecond : kQuadrantsFirst, 0.1, "", 0, i}, kDescription));
  } else if (kind == "random") {
    const int kRandomColumns = 7;
    slides = {MakeQuadrantSlide({"FIRST", kQuadrantsFirst, 0.5, "", 0, kRandomColumns}, kDescription),
              MakeQuadrantSlide({"SECOND", kQuadrantsSecond, 60.0, ""}, kDescription)};
  } else if (kind == "loop") {
    slides = {MakeQuadrantSlide({"ONCE", kQuadrantsSecond, 1.0, "X"}, kDescription)};
  } else {
    slides = {MakeQuadrantSlide({"HELD", kQuadrantsFirst, 60.0, ""}, kDescription),
              MakeQuadrantSlide({"NEXT", kQuadrantsSecond, 60.0, ""}, kDescription)};
  }
  std::string error;
  if (!authoring::WriteFileAtomically(argv[2], authoring::BuildShowFile(slides), 0644, &error)) {
    std::fprintf(stderr, "make_web_show: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
