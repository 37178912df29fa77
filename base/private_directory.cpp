// mkdtemp under a name with the owner's process number, and the sweep of abandoned ones. The
// sweep looks only at directories of this user, names them through a descriptor opened without
// following links, and removes only files and links from them, so a look-alike name planted by
// someone else costs nothing.
#include "base/private_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace base {

namespace {

constexpr size_t kUniqueChars = 6;  // mkdtemp's XXXXXX

// The owner's process number in PREFIX-PID-XXXXXX, or 0 when name is not of that form.
pid_t OwnerOf(const std::string& name, const std::string& prefix) {
  size_t start = prefix.size() + 1;
  if (name.size() < start + 2 + kUniqueChars || name.compare(0, prefix.size(), prefix) != 0 ||
      name[prefix.size()] != '-')
    return 0;
  size_t dash = name.size() - kUniqueChars - 1;
  if (name[dash] != '-') return 0;
  pid_t pid = 0;
  for (size_t i = start; i < dash; ++i) {
    if (name[i] < '0' || name[i] > '9' || pid > 100'000'000) return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  return pid;
}

bool OwnerIsGone(pid_t pid) { return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

void RemoveAbandoned(int parent_fd, const std::string& name) {
  int fd = ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
    ::close(fd);
    return;
  }
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return;
  }
  while (dirent* e = ::readdir(dir)) {
    struct stat entry;
    if (::fstatat(fd, e->d_name, &entry, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(entry.st_mode) || S_ISLNK(entry.st_mode)) ::unlinkat(fd, e->d_name, 0);
  }
  ::closedir(dir);
  ::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR);  // only once it is empty
}

}  // namespace

std::string TemporaryRoot() {
  const char* root = std::getenv("TMPDIR");
  return root && *root ? root : "/tmp";
}

void RemoveAbandonedDirectories(const std::string& parent, const std::string& prefix) {
  int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return;
  }
  std::vector<std::string> abandoned;
  while (dirent* e = ::readdir(dir)) {
    pid_t owner = OwnerOf(e->d_name, prefix);
    if (owner > 0 && OwnerIsGone(owner)) abandoned.push_back(e->d_name);
  }
  for (const std::string& name : abandoned) RemoveAbandoned(fd, name);
  ::closedir(dir);
}

bool PrivateDirectory::Make(const std::string& parent, const std::string& prefix, std::string* error) {
  Remove();
  RemoveAbandonedDirectories(parent, prefix);
  std::string path = parent + "/" + prefix + "-" + std::to_string(::getpid()) + "-XXXXXX";
  WatchStops();
  auto hold = HoldStops();
  if (!::mkdtemp(path.data())) {  // mode 0700: what it holds is no one else's to run or swap
    *error = "cannot make a temporary directory in " + parent + ": " + std::strerror(errno);
    return false;
  }
  path_ = path;
  on_stop_.Watch(path_, StopRemoves::Directory);
  return true;
}

std::string PrivateDirectory::Holds(const std::string& name) {
  files_.push_back(path_ + "/" + name);
  return files_.back();
}

std::string PrivateDirectory::Release() {
  std::string path = path_;
  files_.clear();
  path_.clear();
  on_stop_.Release();
  return path;
}

void PrivateDirectory::Remove() {
  if (path_.empty()) return;
  for (const std::string& f : files_) ::unlink(f.c_str());
  ::rmdir(path_.c_str());
  files_.clear();
  path_.clear();
  on_stop_.Release();
}

}  // namespace base
