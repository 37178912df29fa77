// pictavo thumbnail: a show's first slide as a PNG icon for file managers, the command that
// share/thumbnailers/pictavo.thumbnailer runs. A file that is no show gives no thumbnail.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace CLI {
class App;
}

#include "tools/commands.h"

namespace tools {

constexpr int kDefaultThumbnailSize = 128;  // the desktop's "normal" thumbnail
constexpr int kLargestThumbnailSize = 4096;

struct ThumbnailRequest {
  std::string show, output;
  int size = kDefaultThumbnailSize;  // the longest side, in pixels
  bool force = false;
};

// Puts the thumbnail command and its options on app.
Command AddThumbnailCommand(CLI::App& app);

// 0 with the PNG written; 1, with nothing written, for a file that is no show or a show whose
// first slide cannot be drawn.
int RunThumbnail(const ThumbnailRequest& request, std::ostream& err);

// The first slide drawn at width x height in its own palette, each output pixel the average of
// the screen area it covers: rgb is width * height * 3 bytes.
std::vector<uint8_t> ScaledSlide(const std::vector<uint8_t>& frame, const uint8_t* dac_levels, int width, int height);

}  // namespace tools
