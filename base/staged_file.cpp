// Temporary names beside the outputs, and the rename that refuses to replace.
#include "base/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace base {

namespace {

std::string ExistsAlready(const std::string& path) { return path + ": exists already; give --force to replace it"; }

std::string CannotPutInPlace(const std::string& path, int error) {
  return path + ": cannot put the output in place: " + std::strerror(error);
}

// For file systems without a rename that refuses (EINVAL) and without hard links either.
bool RenameIfAbsent(const std::string& from, const std::string& to, std::string* error) {
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) {
    *error = ExistsAlready(to);
    return false;
  }
  if (::rename(from.c_str(), to.c_str()) != 0) {
    *error = CannotPutInPlace(to, errno);
    return false;
  }
  return true;
}

bool LinkIntoPlace(const std::string& from, const std::string& to, std::string* error) {
  if (::link(from.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST) {
      *error = ExistsAlready(to);
      return false;
    }
    if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS) return RenameIfAbsent(from, to, error);
    *error = CannotPutInPlace(to, errno);
    return false;
  }
  ::unlink(from.c_str());
  return true;
}

}  // namespace

bool PutInPlace(const std::string& from, const std::string& to, bool replace, std::string* error) {
  if (replace) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    *error = CannotPutInPlace(to, errno);
    return false;
  }
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) {
    *error = ExistsAlready(to);
    return false;
  }
  if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) return LinkIntoPlace(from, to, error);
  *error = CannotPutInPlace(to, errno);
  return false;
}

int NewFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return int(0666 & ~mask);
}

bool StagedFile::Create(const std::string& final_path, bool replace, std::string* error) {
  Discard();
  final_ = final_path;
  replace_ = replace;
  std::string name = final_path + ".tmp-XXXXXX";
  WatchStops();
  // A stop waits until the new name is watched, so that it cannot leave the file behind.
  auto hold = HoldStops();
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = final_path + ": cannot create a temporary file beside it: " + std::strerror(errno);
    return false;
  }
  fd_ = fd;
  temp_ = name;
  on_stop_.Watch(temp_, StopRemoves::File);
  return true;
}

bool StagedFile::Commit(std::string* error, int mode) {
  auto hold = HoldStops();
  if (::fchmod(fd_, mode_t(mode < 0 ? NewFileMode() : mode)) != 0) {
    *error = CannotPutInPlace(final_, errno);
    return false;
  }
  // A file system that reports a failed write only when the file is closed fails the commit.
  int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) {
    *error = final_ + ": cannot write: " + std::strerror(errno);
    return false;
  }
  if (!PutInPlace(temp_, final_, replace_, error)) return false;
  temp_.clear();
  on_stop_.Release();
  return true;
}

void StagedFile::CloseFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void StagedFile::Discard() {
  CloseFile();
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  on_stop_.Release();
}

}  // namespace base
