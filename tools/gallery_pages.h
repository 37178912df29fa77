// The gallery's pages as text: the index with a card for every show, one page for every show,
// the index's script, and catalogue.json. Each show's page depends only on its own show, so an
// unchanged show gets the same page byte for byte.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/gallery_shows.h"

namespace tools {

// The names of a show's files in its folder.
inline constexpr char kGalleryPoster[] = "poster.png";
// The poster's size: the first slide as pictavo render --at writes it by default.
inline constexpr uint32_t kGalleryPosterWidth = 320, kGalleryPosterHeight = 240;
inline constexpr char kGallerySheet[] = "sheet.png";
inline constexpr char kGalleryScript[] = "gallery.js";
// The video files of a show: its download's name with these extensions.
std::string GalleryVideoName(const GalleryShow& show, const std::string& extension);

std::string GalleryIndexHtml(const std::vector<GalleryShow>& shows);
std::string GalleryShowHtml(const GalleryShow& show, bool videos);
std::string GalleryIndexScript();
// The records of every place of every show, as a JSON array.
std::string GalleryCatalogueJson(const std::vector<GalleryShow>& shows);

}  // namespace tools
