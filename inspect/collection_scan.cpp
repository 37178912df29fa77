// The tree is walked first, so the progress knows the files and bytes ahead; the workers then
// take the next file each, and the records are handed on in the walk's order as soon as every
// file before them is done, so a scan of the same tree always reads the same and memory holds
// only the records of files finished out of order.
#include "inspect/collection_scan.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "authoring/show_rules.h"
#include "authoring/whole_files.h"
#include "inspect/archive_input.h"

namespace fs = std::filesystem;

namespace inspect {
namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(100);

struct FoundFile {
  std::string path;
  uint64_t size = 0;
};

struct FileResult {
  std::vector<CatalogueRecord> records;
  std::string error;  // a damaged archive, told of after the shows found before the damage
};

std::optional<int64_t> FileModified(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return int64_t(st.st_mtim.tv_sec);
}

// The first bytes of the file at path, as many as decide whether it can be a show.
std::vector<uint8_t> ReadHead(const std::string& path) {
  std::vector<uint8_t> head(kShowProbeBytes);
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
  head.resize(size_t(std::max<std::streamsize>(in.gcount(), 0)));
  return head;
}

// A file is read whole only when its head says it can be a show, and opened as an archive once.
FileResult LookAt(const std::string& path) {
  FileResult result;
  if (!authoring::NotAShowReason(ReadHead(path))) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (authoring::ReadWholeFile(path, authoring::kShowFileInput, &bytes, &error) &&
        !authoring::NotAShowReason(bytes)) {
      result.records.push_back(DescribeShow(path, std::nullopt, FileModified(path), bytes));
      return result;
    }
  }
  ScanArchiveFile(
      path,
      [&](ArchiveShow&& show) { result.records.push_back(DescribeShow(path, show.member, show.modified, show.bytes)); },
      &result.error);
  return result;
}

bool Inside(const fs::path& target, const fs::path& root) {
  auto [r, t] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
  return r == root.end();
}

struct Walker {
  fs::path root;
  bool follow = false;
  std::set<fs::path> seen;
  std::vector<FoundFile>* files;
  const std::function<void(const std::string&)>* trouble;

  // The regular files under dir in name order, each folder once however links lead to it.
  void Walk(const fs::path& dir) {
    std::error_code ec;
    if (!seen.insert(fs::canonical(dir, ec)).second) return;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec))
      entries.push_back(it->path());
    if (ec && *trouble) (*trouble)(dir.string() + ": " + ec.message());
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries) {
      fs::file_status link = fs::symlink_status(entry, ec);
      if (fs::is_symlink(link) && !follow && !Inside(fs::canonical(entry, ec), root)) continue;
      fs::file_status st = fs::status(entry, ec);
      if (fs::is_directory(st)) {
        Walk(entry);
      } else if (fs::is_regular_file(st)) {
        uint64_t size = fs::file_size(entry, ec);
        files->push_back({entry.string(), ec ? 0 : size});
      }
    }
  }
};

// The files the paths name, in order; false when one of them is neither folder nor file.
bool ListFiles(const CollectionScan& scan, std::vector<FoundFile>* files) {
  bool all = true;
  for (const std::string& path : scan.paths) {
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    if (fs::is_directory(st)) {
      Walker walker{fs::canonical(path, ec), scan.follow, {}, files, &scan.trouble};
      walker.Walk(path);
    } else if (fs::is_regular_file(st)) {
      uint64_t size = fs::file_size(path, ec);
      files->push_back({path, ec ? 0 : size});
    } else {
      if (scan.trouble) scan.trouble(path + ": " + (ec ? ec.message() : "neither a folder nor a file"));
      all = false;
    }
  }
  return all;
}

}  // namespace

bool ScanCollection(const CollectionScan& scan) {
  std::vector<FoundFile> files;
  const bool all = ListFiles(scan, &files);
  ScanProgress progress;
  progress.files_total = files.size();
  for (const FoundFile& file : files) progress.bytes_total += file.size;

  std::vector<std::optional<FileResult>> results(files.size());
  std::mutex mutex;
  std::condition_variable done;
  std::atomic<size_t> next{0};
  unsigned workers = scan.workers ? scan.workers : std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::jthread> pool;
  for (unsigned i = 0; i < std::min<size_t>(workers, files.size()); ++i)
    pool.emplace_back([&] {
      for (size_t n; (n = next++) < files.size();) {
        FileResult result = LookAt(files[n].path);
        std::lock_guard lock(mutex);
        progress.files_done++;
        progress.bytes_done += files[n].size;
        progress.shows += result.records.size();
        results[n] = std::move(result);
        done.notify_one();
      }
    });

  CopyFinder copies;
  auto drawn = std::chrono::steady_clock::now();
  for (size_t n = 0; n < files.size(); ++n) {
    std::unique_lock lock(mutex);
    for (;;) {
      const bool ready = done.wait_for(lock, kProgressInterval, [&] { return results[n].has_value(); });
      const auto now = std::chrono::steady_clock::now();
      if (scan.progress && now - drawn >= kProgressInterval) {
        ScanProgress so_far = progress;
        lock.unlock();
        scan.progress(so_far);
        lock.lock();
        drawn = now;
      }
      if (ready) break;
    }
    FileResult result = std::move(*results[n]);
    results[n].reset();
    lock.unlock();
    for (CatalogueRecord& record : result.records) {
      copies.Mark(&record);
      if (scan.found) scan.found(std::move(record));
    }
    if (!result.error.empty() && scan.trouble) scan.trouble(result.error);
  }
  pool.clear();
  if (scan.progress) scan.progress(progress);
  return all;
}

}  // namespace inspect
