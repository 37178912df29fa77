// In-process player tests: a temporary current directory, the machine on the virtual host, the
// name field set to a show name, and helpers that write root files with the show writer.
#pragma once
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/show_writer.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/machine.h"
#include "platform/virtual_host.h"
#include "player/configuration.h"

namespace player_test {

using Bytes = std::vector<uint8_t>;

// Set in a death test's child, where the program is meant to end.
inline bool g_end_expected = false;

// An end of the program outside a death test would end the test binary with the program's exit
// code, 0 often, and pass unseen; the guard turns it into a crash.
inline void GuardProgramEnd(int exit_code) {
  if (g_end_expected) return;
  std::fprintf(stderr, "the program ended with exit code %d inside a test\n", exit_code);
  std::abort();
}
inline const HostPresenter kEndGuard{nullptr, nullptr, nullptr, nullptr, nullptr, GuardProgramEnd};

// In a death test's child: the player's standard output goes where the death test looks.
inline void StdoutToStderr() {
  g_end_expected = true;
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
  std::string error;
  ASSERT_TRUE(authoring::WriteFileAtomically(path, bytes, 0644, &error)) << error;
}

// Sets or clears the immutable attribute where the file system has it; false where it has not.
inline bool SetImmutable(const std::string& path, bool on) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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

// Makes a file read-only even for the superuser where the file system allows it; true when the
// file really cannot be opened for writing any more.
inline bool MakeReadOnly(const std::string& path) {
  ::chmod(path.c_str(), 0444);
  if (::geteuid() == 0) SetImmutable(path, true);
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  return fd < 0;
}

// Removes a directory tree that may hold read-only and immutable files.
inline void RemoveTree(const std::string& dir) {
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec))
    if (e.is_regular_file()) SetImmutable(e.path(), false);
  std::filesystem::remove_all(dir, ec);
}

// A slide whose block is given; the other fields keep the writer's defaults.
inline authoring::SlideEntry Slide(Bytes block) {
  authoring::SlideEntry s;
  s.block = std::move(block);
  return s;
}

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pictavo-player-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(getcwd(old_, sizeof old_), old_);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    VirtualHostPowerOn(&kEndGuard, 0);
    HeapReset(kHeapDefaultBytes);
    IoResult();
    ASSERT_TRUE(authoring::MakeNameField("SHOW", field_, &error_)) << error_;
    OverrideRootNameField(field_);
    InitConfiguration();
  }
  void TearDown() override {
    OverrideRootNameField(nullptr);
    ASSERT_EQ(chdir(old_), 0);
    RemoveTree(dir_);
  }
  void WriteShow(const std::vector<authoring::SlideEntry>& slides) {
    WriteFile("SHOW.exe", authoring::BuildShowFile(slides));
  }
  uint8_t field_[12];
  std::string error_;
  std::string dir_;
  char old_[4096];
};

}  // namespace player_test
