// pictavo gallery: a static web site of a collection, one card for every distinct show on its
// index and one page for every show, brought up to date incrementally on later runs.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "tools/commands.h"

namespace tools {

struct GalleryRequest {
  std::vector<std::string> sources;  // shows, folders, archives or a scan's NDJSON
  std::string site;
  bool videos = false;  // an .mp4 and a .gif of every show, made by pictavo render
  bool force = false;   // replace files in the site that the gallery did not write
  std::string web_player;
  unsigned workers = 0;  // 0: one per core
};

Command AddGalleryCommand(CLI::App& app);
// 0 when the site holds every show found; 1 when a source could not be read or a show's files
// could not be made (the rest of the site is written), or the site cannot be written at all.
int RunGallery(const GalleryRequest& request, std::ostream& out, std::ostream& err);

}  // namespace tools
