// pictavo scan: the collection's records as a table for people or as NDJSON for programs, each
// line written as soon as the files before it are done, with the progress on a terminal.
#include "tools/scan_command.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>

#include "authoring/show_builder.h"
#include "inspect/collection_scan.h"
#include "tools/messages.h"

namespace tools {
namespace {

// JSON receives the whole record, while the table has five tab-separated columns and shows only
// the first warning. A record with no name field and no warnings reads "-" and "whole" in those
// columns.
void PrintLine(const inspect::CatalogueRecord& record, bool json, std::ostream& out) {
  if (json) {
    out << inspect::RecordJson(record) << '\n';
    return;
  }
  out << PrintableText(inspect::RecordPlace(record)) << '\t' << PrintableText(record.name_field.value_or("-")) << '\t'
      << Count(size_t(record.slide_count), "slide") << '\t' << inspect::PlayTimeText(record.play_seconds) << '\t'
      << PrintableText(record.warnings.empty() ? "whole" : "damaged: " + record.warnings.front()) << '\n';
}

}  // namespace

// The text starts with "files, " because the bar is given the file counts separately. A megabyte
// is 10^6 bytes: 1500000 of 20000000 gives "files, 1.5/20.0 MB, " and then the shows.
std::string ScanProgressText(const inspect::ScanProgress& p) {
  char megabytes[64];
  std::snprintf(megabytes, sizeof megabytes, "%.1f/%.1f MB", double(p.bytes_done) / 1e6, double(p.bytes_total) / 1e6);
  return std::string("files, ") + megabytes + ", " + Count(p.shows, "show");
}

Command AddScanCommand(CLI::App& app) {
  // The options write into this request when the command line is parsed, after this function has
  // returned; the lambda's copy of the pointer keeps it alive until the run.
  auto r = std::make_shared<ScanRequest>();
  CLI::App* scan = app.add_subcommand("scan", "Find every show under folders and inside the archives in them");
  scan->add_option("PATH", r->paths, "Folders, archives or files to look at")->required();
  scan->add_flag("--json", r->json, "One JSON object a line for each show (its fields: README)");
  scan->add_flag("--follow", r->follow, "Follow symbolic links that lead out of the folders given");
  return {scan, [r] { return RunScan(*r, std::cout, std::cerr); }, nullptr};
}

int RunScan(const ScanRequest& request, std::ostream& out, std::ostream& err) {
  // Both tests are needed: a caller's own stream must get no escape codes even when standard error
  // is a terminal.
  const bool bar = &err == &std::cerr && ::isatty(STDERR_FILENO);
  auto draw = authoring::ProgressBar(err, "pictavo scan");
  inspect::CollectionScan scan{request.paths, request.follow, request.workers, nullptr, nullptr, nullptr};
  // The callbacks hold this function's locals by reference, so none may be called after RunScan
  // returns.
  scan.found = [&](inspect::CatalogueRecord&& record) { PrintLine(record, request.json, out); };
  scan.trouble = [&](const std::string& line) {
    // Back to the line's start and erase to its end, so that the message replaces the bar instead
    // of running into it.
    if (bar) err << "\r\x1b[K";
    Say(err, "pictavo: ", line);
  };
  // Without a bar the callback stays null.
  if (bar)
    scan.progress = [&](const inspect::ScanProgress& p) {
      draw(ScanProgressText(p).c_str(), p.files_done, p.files_total);
    };
  const bool all = inspect::ScanCollection(scan);
  if (bar) err << "\r\x1b[K" << std::flush;
  return all ? kExitOk : kExitBadInput;
}

}  // namespace tools
