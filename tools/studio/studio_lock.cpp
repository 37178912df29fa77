// The lock is put in place by a rename that refuses an existing file, so of two studios started
// at once only one gets the folder.
#include "tools/studio/studio_lock.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/staged_file.h"
#include "base/write_all.h"

namespace fs = std::filesystem;

namespace tools::studio {

namespace {

bool WriteLock(const std::string& path, int port, std::string* error) {
  base::StagedFile staged;
  if (!staged.Create(path, false, error)) return false;
  const std::string text = std::to_string(::getpid()) + " " + std::to_string(port) + "\n";
  if (!base::WriteAll(staged.fd(), text.c_str())) {
    *error = path + ": cannot write the lock file";
    return false;
  }
  return staged.Commit(error, 0644);
}

// The process number and port of the lock's holder, or pid 0 for a lock that says nothing.
void ReadLock(const std::string& path, long* pid, int* port) {
  std::ifstream in(path);
  *pid = 0;
  *port = 0;
  if (!(in >> *pid >> *port)) *pid = 0;
}

bool Alive(long pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

}  // namespace

bool FolderLock::Take(const std::string& dir, int port, std::string* error) {
  const std::string path = (fs::path(dir) / kLockFileName).string();
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string why;
    if (WriteLock(path, port, &why)) {
      path_ = path;
      on_stop_.Watch(path_, base::StopRemoves::File);
      return true;
    }
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) {
      *error = why;
      return false;
    }
    long pid = 0;
    int held_port = 0;
    ReadLock(path, &pid, &held_port);
    if (Alive(pid)) {
      *error = dir + " is open in another studio already (process " + std::to_string(pid) +
               ", http://127.0.0.1:" + std::to_string(held_port) + "/); close that one first";
      return false;
    }
    // The holder is gone: its lock is stale.
    fs::remove(path, ec);
  }
  *error = dir + ": cannot take the studio's lock file " + kLockFileName;
  return false;
}

void FolderLock::Release() {
  if (path_.empty()) return;
  on_stop_.Release();
  std::error_code ec;
  fs::remove(path_, ec);
  path_.clear();
}

}  // namespace tools::studio
