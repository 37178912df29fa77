// Copies are merged by the SHA-256 alone: the same bytes under another name or inside another
// archive are one show, listed with all its places.
#include "tools/gallery_shows.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "authoring/show_rules.h"
#include "authoring/whole_files.h"
#include "tools/messages.h"

namespace fs = std::filesystem;

namespace tools {
namespace {

// A scan of a large collection is read whole; it stays far below this.
constexpr authoring::InputLimit kNdjsonInput{uint64_t(1) << 30, "a scan's NDJSON"};

std::string OwnFileName(const inspect::CatalogueRecord& record) {
  const std::string& inner = record.member ? *record.member : record.path;
  return fs::path(inner.substr(inner.rfind('!') == std::string::npos ? 0 : inner.rfind('!') + 1)).filename().string();
}

// A file name that any web server serves as it is: letters, digits and -._ kept, others _.
std::string SafeName(const std::string& name) {
  std::string safe;
  for (char c : name) safe += std::isalnum(uint8_t(c)) || c == '-' || c == '.' || c == '_' ? c : '_';
  return safe;
}

// The download's name: the show's own, ending in .exe as a DOS program does. Any other ending
// is replaced, since a server would give a show called PAGE.HTML or POSTER.PNG a type that a
// browser acts on, or put it in the place of the show's page or poster.
std::string DownloadName(const std::string& own) {
  const fs::path path(own);
  std::string extension = path.extension().string();
  for (char& c : extension) c = char(std::tolower(uint8_t(c)));
  std::string stem = SafeName(extension == ".exe" ? path.stem().string() : own);
  if (stem.empty() || stem[0] == '.') stem = "show" + stem;
  return stem + (extension == ".exe" ? SafeName(path.extension().string()) : ".exe");
}

GalleryShow ShowOf(inspect::CatalogueRecord record) {
  GalleryShow show;
  show.id = record.sha256.substr(0, kGalleryIdDigits);
  const std::string own = OwnFileName(record);
  const std::string stem = fs::path(own).stem().string();
  show.title = record.name_field ? *record.name_field : stem.empty() ? own : stem;
  show.file_name = DownloadName(own);
  std::string why;
  show.play_name = record.name_field ? *record.name_field : fs::path(show.file_name).stem().string();
  if (!authoring::CheckShowName(show.play_name, &why)) show.play_name = "SHOW";
  show.places.push_back(std::move(record));
  return show;
}

}  // namespace

bool IsNdjsonFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[256];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  for (ssize_t i = 0; i < n; ++i) {
    if (buffer[i] == ' ' || buffer[i] == '\t' || buffer[i] == '\r' || buffer[i] == '\n') continue;
    return buffer[i] == '{';
  }
  return false;
}

bool GatherRecords(const std::vector<std::string>& sources, unsigned workers,
                   const std::function<void(const inspect::ScanProgress&)>& progress,
                   std::vector<inspect::CatalogueRecord>* records, std::ostream& err) {
  bool all = true;
  std::vector<std::string> scanned;
  auto scan = [&] {
    if (scanned.empty()) return;
    inspect::CollectionScan collection{scanned, false, workers, nullptr, nullptr, progress};
    collection.found = [&](inspect::CatalogueRecord&& record) { records->push_back(std::move(record)); };
    collection.trouble = [&](const std::string& line) { Say(err, "pictavo: ", line); };
    all = inspect::ScanCollection(collection) && all;
    scanned.clear();
  };
  for (const std::string& source : sources) {
    std::error_code ec;
    if (!fs::is_regular_file(source, ec) || !IsNdjsonFile(source)) {
      scanned.push_back(source);
      continue;
    }
    scan();  // the records stay in the order of the sources
    std::vector<uint8_t> bytes;
    std::string error;
    if (!authoring::ReadWholeFile(source, kNdjsonInput, &bytes, &error) ||
        !inspect::RecordsFromNdjson(std::string(bytes.begin(), bytes.end()), records, &error)) {
      Say(err, "pictavo: ", error.rfind(source, 0) == 0 ? error : source + ": " + error);
      all = false;
    }
  }
  scan();
  return all;
}

std::vector<GalleryShow> MergeCopies(std::vector<inspect::CatalogueRecord> records) {
  std::vector<GalleryShow> shows;
  std::map<std::string, size_t> index;
  inspect::CopyFinder copies;
  for (inspect::CatalogueRecord& record : records) {
    copies.Mark(&record);
    auto [at, first] = index.emplace(record.sha256, shows.size());
    if (first)
      shows.push_back(ShowOf(std::move(record)));
    else
      shows[at->second].places.push_back(std::move(record));
  }
  return shows;
}

}  // namespace tools
