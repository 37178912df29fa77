// The shows the render benchmarks play: the demo, seventy drawn pictures of rings, bands and
// noise, and seventy photograph-like pictures made into a show by pictavo make.
#pragma once
#include <string>
#include <vector>

namespace bench {

struct RenderShow {
  std::string label;
  std::string path;
};

// Writes the three shows under dir with the pictavo program given; false with a line on error.
bool WriteRenderShows(const std::string& pictavo, const std::string& dir, std::vector<RenderShow>* shows,
                      std::string* error);

}  // namespace bench
