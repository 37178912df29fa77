// The shows of a gallery: the catalogue's records gathered from the sources (shows, folders,
// archives, or a scan's NDJSON), copies merged into one show by their SHA-256 with every place
// kept, and the names each show is given on the site.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "inspect/catalogue.h"
#include "inspect/collection_scan.h"

namespace tools {

struct GalleryShow {
  std::string id;                                // the show's folder under shows/: the first 16 digits of its SHA-256
  std::string title;                             // its name field, else its first file's name without the extension
  std::string file_name;                         // the download's name: the first place's own file name, made safe
  std::string play_name;                         // the name the player runs under in the page
  std::vector<inspect::CatalogueRecord> places;  // every place it was found, the first first
  const inspect::CatalogueRecord& record() const { return places.front(); }
  bool damaged() const { return !record().warnings.empty(); }
};

// The folder of the shows' pages in the site, and the length of a show's folder name.
inline constexpr char kGalleryShowsFolder[] = "shows";
inline constexpr size_t kGalleryIdDigits = 16;

// The records of every source in order: an NDJSON file's lines as written, anything else
// scanned. False when a source could not be read at all (one line each on err); damaged
// archives are told of on err and passed over.
bool GatherRecords(const std::vector<std::string>& sources, unsigned workers,
                   const std::function<void(const inspect::ScanProgress&)>& progress,
                   std::vector<inspect::CatalogueRecord>* records, std::ostream& err);

// One show for each SHA-256, in the order of their first places, with same_as set throughout.
std::vector<GalleryShow> MergeCopies(std::vector<inspect::CatalogueRecord> records);

// Whether a file is a scan's NDJSON rather than a show or an archive: its first byte other than
// blanks opens a JSON object.
bool IsNdjsonFile(const std::string& path);

}  // namespace tools
