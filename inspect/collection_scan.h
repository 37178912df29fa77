// Finding every show in a collection: folders walked (symbolic links that lead out of the tree
// only when followed), every file looked at, archives and the archives nested in them opened,
// one file a worker on every core, each worker holding at most one show at a time.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "inspect/catalogue.h"

namespace inspect {

struct ScanProgress {
  size_t files_done = 0, files_total = 0;
  uint64_t bytes_done = 0, bytes_total = 0;
  size_t shows = 0;
};

struct CollectionScan {
  std::vector<std::string> paths;  // folders, archives or files
  bool follow = false;             // follow symbolic links that lead out of a folder given
  unsigned workers = 0;            // 0: one per core
  // Every record, in the walk's order (a folder's entries by name), same_as set.
  std::function<void(CatalogueRecord&&)> found;
  // One line for each folder or archive that could not be read whole; the scan goes on.
  std::function<void(const std::string&)> trouble;
  // Called now and then from the calling thread, and once at the end.
  std::function<void(const ScanProgress&)> progress;
};

// False when one of the paths could not be read at all (told through trouble).
bool ScanCollection(const CollectionScan& scan);

}  // namespace inspect
