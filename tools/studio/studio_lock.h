// One studio a folder: a lock file in the show's folder holds the process number and port of the
// studio that has it open, so that a second one can say where the first is. A lock whose
// process is gone (a studio that was killed) is taken over.
#pragma once
#include <string>

#include "base/stops.h"

namespace tools::studio {

inline constexpr char kLockFileName[] = ".pictavo-studio.lock";

class FolderLock {
 public:
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock() { Release(); }
  // Takes the folder for this process at port; error says who holds it otherwise.
  bool Take(const std::string& dir, int port, std::string* error);
  void Release();

 private:
  std::string path_;
  base::RemovedOnStop on_stop_;
};

}  // namespace tools::studio
