// The site is described whole on every run, pages as text and the shows' pictures and files as
// makers keyed by the show's SHA-256; gallery_site then writes only what differs from the last
// run. A show's files are made from its bytes read again from its first place, and checked
// against the SHA-256 the records give, so a stale NDJSON never puts one show's files under
// another's page.
#include "tools/gallery_command.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>

#include "authoring/png_io.h"
#include "authoring/show_builder.h"
#include "base/private_directory.h"
#include "inspect/contact_sheet.h"
#include "inspect/show_reader.h"
#include "tools/gallery_pages.h"
#include "tools/gallery_site.h"
#include "tools/messages.h"
#include "tools/output_files.h"
#include "tools/render_command.h"
#include "tools/scan_command.h"
#include "tools/web_site.h"

namespace fs = std::filesystem;

namespace tools {
namespace {

using Maker = std::function<bool(std::vector<uint8_t>*, std::string*)>;

// The show's bytes from its first place, as the records say they are.
bool ShowBytes(const GalleryShow& show, std::vector<uint8_t>* bytes, std::string* error) {
  const std::string place = inspect::RecordPlace(show.record());
  std::ostringstream said;
  if (!ReadShowInput(place, bytes, said)) {
    *error = said.str().substr(0, said.str().find('\n'));
    if (error->rfind("pictavo: ", 0) == 0) *error = error->substr(9);
    return false;
  }
  if (inspect::Sha256Hex(*bytes) != show.record().sha256) {
    *error = place + ": changed since it was scanned; scan it again";
    return false;
  }
  return true;
}

// A poster for a show whose first slide cannot be drawn: the screen's black, at 4:3.
std::vector<uint8_t> BlankPoster() {
  authoring::IndexedImage image;
  image.width = 4;
  image.height = 3;
  image.palette = {{0, 0, 0}};
  image.indices.assign(12, 0);
  std::vector<uint8_t> png;
  std::string ignored;
  authoring::EncodeIndexedPng(image, &png, &ignored);
  return png;
}

// A show's bytes, read once for all the files made of it and let go when the last is made, so
// a member deep in a large archive is decompressed once and memory holds only the shows being
// worked on.
class ShowSource {
 public:
  ShowSource(const GalleryShow& show, int uses) : show_(show), uses_(uses) {}
  // The bytes, or false with the reason (for the first file only: the others say nothing more);
  // then Done() when they are no longer needed.
  bool Get(const std::vector<uint8_t>** bytes, std::string* error) {
    std::call_once(read_, [this] { ok_ = ShowBytes(show_, &bytes_, &error_); });
    *bytes = &bytes_;
    if (!ok_ && !told_.exchange(true)) *error = error_;
    return ok_;
  }
  void Done() {
    std::lock_guard lock(mutex_);
    if (--uses_ == 0) std::vector<uint8_t>().swap(bytes_);
  }

 private:
  const GalleryShow& show_;
  std::once_flag read_;
  std::mutex mutex_;
  int uses_;
  bool ok_ = false;
  std::atomic<bool> told_{false};
  std::vector<uint8_t> bytes_;
  std::string error_;
};

// A maker that turns the show's bytes into a file of the site.
Maker FromShow(std::shared_ptr<ShowSource> source,
               std::function<bool(const std::vector<uint8_t>&, std::vector<uint8_t>*, std::string*)> make) {
  return [source, make](std::vector<uint8_t>* out, std::string* error) {
    const std::vector<uint8_t>* bytes = nullptr;
    const bool ok = source->Get(&bytes, error) && make(*bytes, out, error);
    source->Done();
    return ok;
  };
}

bool Poster(const std::vector<uint8_t>& show, std::vector<uint8_t>* png, std::string*) {
  *png = ShowPosterPng(show, kGalleryPosterWidth, kGalleryPosterHeight);
  if (png->empty()) *png = BlankPoster();
  return true;
}

bool Sheet(const GalleryShow& show, const std::vector<uint8_t>& bytes, std::vector<uint8_t>* png, std::string* error) {
  const std::string title = show.title + "  " + Count(show.record().slides.size(), "slide");
  inspect::SheetImage sheet = inspect::RenderContactSheet(bytes, title);
  return authoring::EncodeRgbPng(sheet.width, sheet.height, sheet.rgb, png, error);
}

// A video made by pictavo render in a private directory, then read back; one at a time, since
// each render runs its encoders on every core already.
Maker VideoMaker(const GalleryShow& show, const std::string& extension) {
  return [show, extension](std::vector<uint8_t>* bytes, std::string* error) {
    static std::mutex one_at_a_time;
    std::lock_guard lock(one_at_a_time);
    base::PrivateDirectory dir;
    if (!dir.Make(base::TemporaryRoot(), "pictavo-gallery", error)) return false;
    const std::string output = dir.Holds("video" + extension);
    std::ostringstream said;
    if (RunRender({"--quiet", inspect::RecordPlace(show.record()), output}, said) != kExitOk) {
      *error = inspect::RecordPlace(show.record()) + ": the " + extension +
               " could not be rendered: " + said.str().substr(0, said.str().find('\n'));
      return false;
    }
    return authoring::ReadWholeFile(output, authoring::kPlayerFileInput, bytes, error);
  };
}

std::vector<SiteFile> ShowFiles(const GalleryShow& show, bool videos) {
  const std::string folder = std::string(kGalleryShowsFolder) + "/" + show.id + "/";
  const std::string key = "show:" + show.record().sha256 + ":";
  std::vector<SiteFile> files;
  files.push_back(TextFile(folder + "index.html", GalleryShowHtml(show, videos)));
  auto source = std::make_shared<ShowSource>(show, 3);
  files.push_back({folder + kGalleryPoster, {}, key + "poster", FromShow(source, Poster)});
  files.push_back({folder + kGallerySheet,
                   {},
                   key + "sheet",
                   FromShow(source, [&show](const std::vector<uint8_t>& bytes, std::vector<uint8_t>* png,
                                            std::string* error) { return Sheet(show, bytes, png, error); })});
  files.push_back({folder + show.file_name,
                   {},
                   key + "file",
                   FromShow(source, [](const std::vector<uint8_t>& bytes, std::vector<uint8_t>* out, std::string*) {
                     *out = bytes;
                     return true;
                   })});
  if (videos)
    for (const char* extension : {".mp4", ".gif"})
      files.push_back({folder + GalleryVideoName(show, extension), {}, key + extension, VideoMaker(show, extension)});
  return files;
}

bool SiteFiles(const GalleryRequest& request, const std::string& player_dir, const std::vector<GalleryShow>& shows,
               std::vector<SiteFile>* files, std::ostream& err) {
  std::vector<uint8_t> script, wasm;
  if (!ReadInput(PathIn(player_dir, kWebPlayerScript), authoring::kPlayerFileInput, &script, err) ||
      !ReadInput(PathIn(player_dir, kWebPlayerWasm), authoring::kPlayerFileInput, &wasm, err))
    return false;
  files->push_back(BytesFile(kWebPlayerScript, std::move(script)));
  files->push_back(BytesFile(kWebPlayerWasm, std::move(wasm)));
  files->push_back(TextFile("index.html", GalleryIndexHtml(shows)));
  files->push_back(TextFile(kGalleryScript, GalleryIndexScript()));
  files->push_back(TextFile("catalogue.json", GalleryCatalogueJson(shows)));
  for (const GalleryShow& show : shows)
    for (SiteFile& file : ShowFiles(show, request.videos)) files->push_back(std::move(file));
  return true;
}

// The copies of shows that a site inside a source folder holds are no places of them.
void DropRecordsInSite(const std::string& site, std::vector<inspect::CatalogueRecord>* records) {
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(site, ec);
  if (ec) return;
  std::erase_if(*records, [&](const inspect::CatalogueRecord& record) {
    const fs::path path = fs::weakly_canonical(record.path, ec);
    auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return !ec && r == root.end();
  });
}

}  // namespace

Command AddGalleryCommand(CLI::App& app) {
  auto r = std::make_shared<GalleryRequest>();
  CLI::App* gallery =
      app.add_subcommand("gallery", "Write a browsable web site of a collection: a card for every show, a page each");
  gallery->add_option("SOURCE", r->sources, "Shows, folders, archives, or a scan's NDJSON (pictavo scan --json)")
      ->required();
  gallery->add_option("-o,--output", r->site, "The site's directory; a later run updates it")
      ->type_name("SITE")
      ->required();
  gallery->add_flag("--videos", r->videos, "Put an .mp4 and a .gif of every show on its page (slow: each is rendered)");
  gallery
      ->add_option("--web-player", r->web_player,
                   "The directory of the built web player (default: $PICTAVO_WEB_PLAYER, else beside pictavo, in "
                   "../share/pictavo/web or in ../../web/player)")
      ->type_name("DIR");
  AddForceFlag(gallery, &r->force);
  gallery->footer(
      "The site needs no server of its own and loads nothing from elsewhere: any web server serves it.\n"
      "A later run over the same sources writes only the pages of shows that changed, removes the\n"
      "pages of shows that are gone, and leaves alone every file in SITE it did not write.");
  return {gallery, [r] { return RunGallery(*r, std::cout, std::cerr); }, nullptr};
}

int RunGallery(const GalleryRequest& request, std::ostream& out, std::ostream& err) {
  // Without the player there is no site to make: said before the sources are looked at.
  std::string player_dir, error;
  if (!FindWebPlayer(request.web_player, &player_dir, &error)) {
    Say(err, "pictavo: ", error);
    return kExitBadInput;
  }
  const bool bar = &err == &std::cerr && ::isatty(STDERR_FILENO);
  auto draw = authoring::ProgressBar(err, "pictavo gallery");
  std::vector<inspect::CatalogueRecord> records;
  std::function<void(const inspect::ScanProgress&)> scanning;
  if (bar)
    scanning = [&](const inspect::ScanProgress& p) { draw(ScanProgressText(p).c_str(), p.files_done, p.files_total); };
  bool all = GatherRecords(request.sources, request.workers, scanning, &records, err);
  DropRecordsInSite(request.site, &records);
  std::vector<GalleryShow> shows = MergeCopies(std::move(records));
  std::vector<SiteFile> files;
  if (!SiteFiles(request, player_dir, shows, &files, err)) return kExitBadInput;
  SiteRequest site{request.site, request.force, request.workers, nullptr};
  if (bar) site.progress = [&](size_t done, size_t total) { draw("files written", done, total); };
  SiteUpdate update;
  const bool written = UpdateSite(site, std::move(files), &update, err);
  if (bar) err << "\r\x1b[K" << std::flush;
  if (!written) return kExitBadInput;
  Say(out, "gallery of ", Count(shows.size(), "show"), " in ", request.site, ": ", update.written, " written, ",
      update.kept, " unchanged, ", update.removed, " removed");
  return all && update.failed == 0 ? kExitOk : kExitBadInput;
}

}  // namespace tools
