// The tree is walked first, then its files are looked at by one worker a core, each taking the
// next file (a whole archive is one file); the lines come out in the walk's order, so that a
// scan of the same tree always reads the same.
#include "tools/scan_command.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "inspect/archive_input.h"
#include "inspect/show_reader.h"
#include "tools/messages.h"

namespace fs = std::filesystem;

namespace tools {
namespace {

struct FoundShow {
  std::optional<std::string> member;
  uint64_t size = 0;
  std::optional<std::string> name_field;
  int slide_count = 0;
  std::vector<std::string> warnings;
};

struct FileResult {
  std::vector<FoundShow> shows;
  std::string error;  // a damaged archive, told of after the shows found before the damage
};

FoundShow Describe(std::optional<std::string> member, const std::vector<uint8_t>& bytes) {
  inspect::ShowInspection inspection = inspect::InspectShow(bytes);
  FoundShow show{std::move(member), bytes.size(), inspection.name_field, inspection.count_byte.value_or(0), {}};
  for (const inspect::ShowProblem& problem : inspection.problems) show.warnings.push_back(problem.message);
  return show;
}

FileResult LookAt(const std::string& path) {
  FileResult result;
  std::vector<uint8_t> bytes;
  std::string error;
  if (authoring::ReadWholeFile(path, authoring::kShowFileInput, &bytes, &error) && !authoring::NotAShowReason(bytes)) {
    result.shows.push_back(Describe(std::nullopt, bytes));
    return result;
  }
  if (!inspect::IsArchiveFile(path)) return result;
  inspect::ForEachArchiveShow(
      path, [&](inspect::ArchiveShow&& show) { result.shows.push_back(Describe(show.member, show.bytes)); },
      &result.error);
  return result;
}

bool Inside(const fs::path& target, const fs::path& root) {
  auto [r, t] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
  return r == root.end();
}

// The regular files under dir in name order, each folder once however links lead to it.
void Walk(const fs::path& dir, const fs::path& root, bool follow, std::set<fs::path>* seen,
          std::vector<std::string>* files, std::ostream& err) {
  std::error_code ec;
  if (!seen->insert(fs::canonical(dir, ec)).second) return;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec))
    entries.push_back(it->path());
  if (ec) Say(err, "pictavo: ", dir.string(), ": ", ec.message());
  std::sort(entries.begin(), entries.end());
  for (const fs::path& entry : entries) {
    fs::file_status link = fs::symlink_status(entry, ec);
    if (fs::is_symlink(link) && !follow && !Inside(fs::canonical(entry, ec), root)) continue;
    fs::file_status st = fs::status(entry, ec);
    if (fs::is_directory(st))
      Walk(entry, root, follow, seen, files, err);
    else if (fs::is_regular_file(st))
      files->push_back(entry.string());
  }
}

void PrintLine(const std::string& path, const FoundShow& show, bool json, std::ostream& out) {
  if (json) {
    nlohmann::json line = {{"path", path},
                           {"member", show.member ? nlohmann::json(*show.member) : nlohmann::json(nullptr)},
                           {"size", show.size},
                           {"name_field", show.name_field ? nlohmann::json(*show.name_field) : nlohmann::json(nullptr)},
                           {"slide_count", show.slide_count},
                           {"warnings", show.warnings}};
    out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    return;
  }
  out << (show.member ? path + "!" + *show.member : path) << '\t' << show.name_field.value_or("-") << '\t'
      << Count(size_t(show.slide_count), "slide") << '\t'
      << (show.warnings.empty() ? "whole" : "damaged: " + show.warnings.front()) << '\n';
}

}  // namespace

Command AddScanCommand(CLI::App& app) {
  auto r = std::make_shared<ScanRequest>();
  CLI::App* scan = app.add_subcommand("scan", "Find every show under folders and inside the archives in them");
  scan->add_option("PATH", r->paths, "Folders, archives or files to look at")->required();
  scan->add_flag("--json", r->json, "One JSON object a line for each show (its fields: README)");
  scan->add_flag("--follow", r->follow, "Follow symbolic links that lead out of the folders given");
  return {scan, [r] { return RunScan(*r, std::cout, std::cerr); }, nullptr};
}

int RunScan(const ScanRequest& request, std::ostream& out, std::ostream& err) {
  std::vector<std::string> files;
  int code = kExitOk;
  for (const std::string& path : request.paths) {
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    if (fs::is_directory(st)) {
      std::set<fs::path> seen;
      Walk(path, fs::canonical(path, ec), request.follow, &seen, &files, err);
    } else if (fs::is_regular_file(st)) {
      files.push_back(path);
    } else {
      Say(err, "pictavo: ", path, ": ", ec ? ec.message() : "neither a folder nor a file");
      code = kExitBadInput;
    }
  }
  std::vector<FileResult> results(files.size());
  std::atomic<size_t> next{0};
  unsigned workers = request.workers ? request.workers : std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::jthread> pool;
  for (unsigned i = 0; i < std::min<size_t>(workers, files.size()); ++i)
    pool.emplace_back([&] {
      for (size_t n; (n = next++) < files.size();) results[n] = LookAt(files[n]);
    });
  pool.clear();
  for (size_t n = 0; n < files.size(); ++n) {
    for (const FoundShow& show : results[n].shows) PrintLine(files[n], show, request.json, out);
    if (!results[n].error.empty()) Say(err, "pictavo: ", results[n].error);
  }
  return code;
}

}  // namespace tools
