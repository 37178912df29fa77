// Scratch space for tests and benchmarks: a fresh directory under /tmp, removed at the end with
// everything in it (read-only, unreadable and immutable entries included), and a change of the
// current directory that is undone at the end.
#pragma once
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace test_support {

// Sets or clears the immutable attribute where the file system has it; false where it has not.
inline bool SetImmutable(const std::string& path, bool on) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

// Gives back what a test took away, so that the tree can be removed: directories become
// readable and writable again before they are entered, files lose the immutable attribute.
inline void MakeRemovable(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::file_status st = std::filesystem::symlink_status(path, ec);
  if (ec) return;
  if (std::filesystem::is_directory(st)) {
    ::chmod(path.c_str(), 0700);
    for (const auto& entry : std::filesystem::directory_iterator(path, ec)) MakeRemovable(entry.path());
  } else if (std::filesystem::is_regular_file(st) && ::geteuid() == 0) {
    SetImmutable(path.string(), false);
  }
}

class TempDir {
 public:
  // /tmp/pictavo-PURPOSE-XXXXXX
  explicit TempDir(const std::string& purpose = "test") {
    std::string name = "/tmp/pictavo-" + purpose + "-XXXXXX";
    if (!::mkdtemp(name.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    path = name;
  }
  ~TempDir() {
    MakeRemovable(path);
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Path(const std::string& name) const { return path + "/" + name; }

  std::string path;
};

// dir is the current directory for the object's life; the one before comes back at its end.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::string& dir) : previous_(std::filesystem::current_path().string()) {
    if (::chdir(dir.c_str()) != 0) {
      std::perror(dir.c_str());
      std::abort();
    }
  }
  ~CurrentDirectory() {
    if (::chdir(previous_.c_str()) != 0) std::perror(previous_.c_str());
  }
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  std::string previous_;
};

// A test's input file written plainly. The staged writes of the programs would start their stop
// watch, a thread, in the test process, and tests that fork (death tests) want it to have none.
inline bool WritePlainFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out.flush());
}

}  // namespace test_support
