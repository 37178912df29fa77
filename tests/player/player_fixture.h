// In-process player tests: the stand-in PC powered on for a show in a temporary current
// directory, and helpers that write root files with the show writer.
#pragma once
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "authoring/show_writer.h"
#include "platform/machine.h"
#include "player/configuration.h"
#include "tests/support/player_machine.h"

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
  ASSERT_TRUE(test_support::WritePlainFile(path, bytes)) << path;
}

// Makes a file read-only even for the superuser where the file system allows it; true when the
// file really cannot be opened for writing any more.
inline bool MakeReadOnly(const std::string& path) {
  ::chmod(path.c_str(), 0444);
  if (::geteuid() == 0) test_support::SetImmutable(path, true);
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  return fd < 0;
}

// A slide whose block is given; the other fields keep the writer's defaults.
inline authoring::SlideEntry Slide(Bytes block) {
  authoring::SlideEntry s;
  s.block = std::move(block);
  return s;
}

// The stand-in PC powered on for a show called SHOW in a fresh current directory, the player's
// configuration made; the end of a program is a crash unless a death test expects it.
class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { InitConfiguration(); }
  void WriteShow(const std::vector<authoring::SlideEntry>& slides) {
    WriteFile("SHOW.exe", authoring::BuildShowFile(slides));
  }
  test_support::PlayerMachine machine_{&kEndGuard, 0, "SHOW"};
};

}  // namespace player_test
