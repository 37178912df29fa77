// pictavo scan: finds every show under folders and inside the archives in them, whatever the
// files are called, and lists each in one line or as one JSON object a line.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "inspect/collection_scan.h"
#include "tools/commands.h"

namespace tools {

struct ScanRequest {
  std::vector<std::string> paths;
  bool json = false;
  bool follow = false;   // follow symbolic links that lead out of the tree
  unsigned workers = 0;  // 0: one per core
};

Command AddScanCommand(CLI::App& app);
// 0 when the scan ran (damaged archives are told of on err and passed over), 1 when a path
// could not be read at all.
int RunScan(const ScanRequest& request, std::ostream& out, std::ostream& err);
// What a progress bar says beside the files done: the megabytes looked at and the shows found.
std::string ScanProgressText(const inspect::ScanProgress& progress);

}  // namespace tools
