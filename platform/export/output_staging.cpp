// Temporary names and the rename into place.
#include "platform/export/output_staging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace exporter {

bool CheckOutputFree(const std::string& path, bool replace, std::string* error) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return true;
  if (S_ISDIR(st.st_mode)) {
    *error = path + ": is a directory; choose another output";
    return false;
  }
  if (!replace) {
    *error = path + ": exists already; give --force to replace it";
    return false;
  }
  return true;
}

int NewFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return int(0666 & ~mask);
}

StagedFile::~StagedFile() {
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool StagedFile::Create(const std::string& final_path, std::string* error) {
  final_ = final_path;
  std::string name = final_path + ".tmp-XXXXXX";
  int fd = ::mkstemp(name.data());
  if (fd < 0) {
    *error = final_path + ": cannot create a temporary file beside it: " + std::strerror(errno);
    return false;
  }
  ::close(fd);
  temp_ = name;
  return true;
}

bool StagedFile::Commit(std::string* error) {
  if (::chmod(temp_.c_str(), mode_t(NewFileMode())) != 0 || ::rename(temp_.c_str(), final_.c_str()) != 0) {
    *error = final_ + ": cannot put the output in place: " + std::strerror(errno);
    return false;
  }
  temp_.clear();
  return true;
}

}  // namespace exporter
