// The files of a gallery site and how a run brings them up to date: every file the gallery
// writes is listed in a manifest in the site with a key of what it holds, so that a second run
// writes only what changed, removes what it wrote before and no longer needs, and never touches
// a file it did not write.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace tools {

// The manifest's name in the site.
inline constexpr char kGalleryManifest[] = ".pictavo-gallery.json";

// One file of the site. Either its bytes are given, and its key is their SHA-256, or make
// produces them and key names what they come from (such as the show's SHA-256 and the kind of
// file): make runs only when the file must be written, and fails with an empty reason when the
// reason has been told already.
struct SiteFile {
  std::string path;  // relative to the site, with '/'
  std::vector<uint8_t> bytes;
  std::string key;
  std::function<bool(std::vector<uint8_t>* bytes, std::string* error)> make;
};

// A file given by its bytes.
SiteFile BytesFile(std::string path, std::vector<uint8_t> bytes);
SiteFile TextFile(std::string path, const std::string& text);

struct SiteUpdate {
  size_t written = 0, kept = 0, removed = 0, failed = 0;
};

struct SiteRequest {
  std::string dir;
  bool force = false;    // replace files in the way that the gallery did not write
  unsigned workers = 0;  // 0: one per core
  // Told how far the writing is: done of total files to write; from one thread at a time.
  std::function<void(size_t done, size_t total)> progress;
};

// Brings the site to exactly files (and the manifest). A file that cannot be made is one line on
// err and left out (its old version removed); false, with one line on err, when the site cannot
// be used at all: a foreign file in the way without force, an unreadable manifest, no directory.
bool UpdateSite(const SiteRequest& request, std::vector<SiteFile> files, SiteUpdate* update, std::ostream& err);

}  // namespace tools
