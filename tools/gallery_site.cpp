// A run first writes a manifest that lists, besides the old files, every file it is about to
// write with an empty key, so that a run stopped half-way still knows them as its own and
// rewrites them the next time; the final manifest follows the last file.
#include "tools/gallery_site.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "authoring/whole_files.h"
#include "inspect/catalogue.h"
#include "tools/commands.h"
#include "tools/messages.h"
#include "tools/output_files.h"

namespace fs = std::filesystem;

namespace tools {
namespace {

constexpr int kManifestFormat = 1;

using Keys = std::map<std::string, std::string>;  // path -> key; "" while being written

bool ReadManifest(const std::string& dir, Keys* keys, std::string* error) {
  const std::string path = PathIn(dir, kGalleryManifest);
  std::error_code ec;
  if (!fs::exists(path, ec)) return true;
  std::vector<uint8_t> bytes;
  if (!authoring::ReadWholeFile(path, authoring::kPlayerFileInput, &bytes, error)) return false;
  try {
    nlohmann::json j = nlohmann::json::parse(bytes.begin(), bytes.end());
    if (j.at("format").get<int>() != kManifestFormat) throw std::runtime_error("another format");
    for (const auto& [file, key] : j.at("files").items()) {
      const fs::path p(file);
      // Only plain paths inside the site: a manifest edited by hand must not lead out of it.
      if (p.is_absolute() || file.empty() ||
          std::any_of(p.begin(), p.end(), [](const fs::path& part) { return part == ".." || part == "."; }))
        throw std::runtime_error("a path outside the site");
      (*keys)[file] = key.get<std::string>();
    }
  } catch (const std::exception&) {
    *error = path + ": not a gallery's manifest; remove it, or write the gallery into another directory";
    return false;
  }
  return true;
}

bool WriteManifest(const std::string& dir, const Keys& keys, std::string* error) {
  nlohmann::json j = {{"format", kManifestFormat}, {"files", keys}};
  const std::string text = j.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  return authoring::WriteFilesAtomically(
      {{PathIn(dir, kGalleryManifest), std::vector<uint8_t>(text.begin(), text.end()), kPlainFileMode}}, true, error);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The files in the way that the gallery did not write; false, with them named, unless force.
bool CheckForeign(const SiteRequest& request, const std::vector<SiteFile>& files, const Keys& old, std::ostream& err) {
  std::vector<std::string> foreign;
  for (const SiteFile& file : files)
    if (!old.count(file.path) && Exists(PathIn(request.dir, file.path))) foreign.push_back(file.path);
  if (foreign.empty() || request.force) return true;
  Say(err, "pictavo: ", PathIn(request.dir, foreign[0]), foreign.size() > 1 ? " and " : "",
      foreign.size() > 1 ? Count(foreign.size() - 1, "other file") : "",
      " exist already and are not the gallery's own; give --force to replace them");
  return false;
}

// Removes a file the gallery wrote before, and the folders it leaves empty inside the site.
void RemoveOld(const std::string& dir, const std::string& path) {
  std::error_code ec;
  fs::remove(PathIn(dir, path), ec);
  for (fs::path folder = fs::path(path).parent_path(); !folder.empty(); folder = folder.parent_path())
    if (!fs::remove(fs::path(dir) / folder, ec)) break;  // only an empty folder goes
}

}  // namespace

SiteFile BytesFile(std::string path, std::vector<uint8_t> bytes) {
  SiteFile file{std::move(path), std::move(bytes), "", nullptr};
  file.key = "sha256:" + inspect::Sha256Hex(file.bytes);
  return file;
}

SiteFile TextFile(std::string path, const std::string& text) {
  return BytesFile(std::move(path), std::vector<uint8_t>(text.begin(), text.end()));
}

bool UpdateSite(const SiteRequest& request, std::vector<SiteFile> files, SiteUpdate* update, std::ostream& err) {
  Keys old;
  std::string error;
  MadeDirectories made;
  if (!MakeDirectory(request.dir, &made, err)) return false;
  if (!ReadManifest(request.dir, &old, &error)) {
    Say(err, "pictavo: ", error);
    return false;
  }
  if (!CheckForeign(request, files, old, err)) return false;

  std::vector<size_t> to_write;
  Keys pending = old, done;
  for (size_t i = 0; i < files.size(); ++i) {
    auto at = old.find(files[i].path);
    if (at != old.end() && at->second == files[i].key && !at->second.empty() &&
        Exists(PathIn(request.dir, files[i].path))) {
      done[files[i].path] = files[i].key;
      ++update->kept;
    } else {
      to_write.push_back(i);
      pending[files[i].path] = "";
    }
  }
  if (!to_write.empty() && !WriteManifest(request.dir, pending, &error)) {
    Say(err, "pictavo: ", error);
    return false;
  }

  std::mutex mutex;
  std::atomic<size_t> next{0};
  std::atomic<bool> stopped{false};
  std::string write_error;
  size_t finished = 0;
  // A file that cannot be made (its show is gone or changed) is told of and left out; one that
  // cannot be written (a full disk, a directory not ours to write) ends the run with one line.
  auto write = [&](SiteFile& file) {
    std::string why;
    const bool ready = !file.make || file.make(&file.bytes, &why);
    const std::string path = PathIn(request.dir, file.path);
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    const bool written =
        ready && authoring::WriteFilesAtomically({{path, std::move(file.bytes), kPlainFileMode}}, true, &why);
    file.bytes.clear();
    std::lock_guard lock(mutex);
    if (written) {
      done[file.path] = file.key;
      ++update->written;
    } else if (!ready) {
      if (request.progress && !why.empty()) err << "\r\x1b[K";
      if (!why.empty()) Say(err, "pictavo: ", why);
      ++update->failed;
    } else if (!stopped.exchange(true)) {
      write_error = why;
    }
    if (request.progress) request.progress(++finished, to_write.size());
  };
  unsigned workers = request.workers ? request.workers : std::max(1u, std::thread::hardware_concurrency());
  {
    std::vector<std::jthread> pool;
    for (unsigned i = 0; i < std::min<size_t>(workers, to_write.size()); ++i)
      pool.emplace_back([&] {
        for (size_t n; !stopped && (n = next++) < to_write.size();) write(files[to_write[n]]);
      });
  }
  // The manifest written before still names every file of this run as the gallery's own.
  if (stopped) {
    if (request.progress) err << "\r\x1b[K";
    Say(err, "pictavo: ", write_error);
    return false;
  }
  for (const auto& [path, key] : old)
    if (!done.count(path)) {
      RemoveOld(request.dir, path);
      ++update->removed;
    }
  if ((!to_write.empty() || update->removed || old.size() != done.size() ||
       !Exists(PathIn(request.dir, kGalleryManifest))) &&
      !WriteManifest(request.dir, done, &error)) {
    Say(err, "pictavo: ", error);
    return false;
  }
  return true;
}

}  // namespace tools
