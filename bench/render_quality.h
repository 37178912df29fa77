// What the rendered files are worth beside the tools people would otherwise use: the GIF's size
// against gifsicle -O3 of it, and the default videos' size and PSNR against FFmpeg's own
// encode of the same frames with the same encoder and settings.
#pragma once
#include <string>
#include <vector>

#include "bench/render_shows.h"

namespace bench {

// Prints a table; false when a goal is not met or a run fails.
bool CompareGifs(const std::string& pictavo, const std::vector<RenderShow>& shows, const std::string& dir);
bool CompareVideos(const std::string& pictavo, const std::vector<RenderShow>& shows, const std::string& dir);

}  // namespace bench
