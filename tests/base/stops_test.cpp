// Stops in a program with unfinished work: each of the three signals removes what is staged
// and the private directory, kills a child that is part of the work and ends the program with
// the one stop code, while an earlier output stays as it was; a stop that comes while outputs
// are being put in place waits until all of them are.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <vector>

#include "base/child_process.h"
#include "base/private_directory.h"
#include "base/staged_file.h"
#include "base/stops.h"
#include "base/write_all.h"
#include "tests/base/base_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using base_test::AdoptOrphans;
using base_test::EndStatus;
using base_test::ReadText;
using base_test::WriteText;
using test_support::TempDir;

std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// In a process of its own: work under way on dir/out, then the report of what it started
// (the pid of its working child) on ready, and a wait for the stop.
[[noreturn]] void WorkUntilStopped(const std::string& dir, int ready) {
  base::SetStopLine("stopped here");
  base::StagedFile staged;
  base::PrivateDirectory work;
  base::ChildProcess helper;
  std::string error;
  if (!staged.Create(dir + "/out", false, &error) || !work.Make(dir, "work", &error) ||
      !helper.Fork(
          [] {
            for (;;) ::pause();
            return 0;
          },
          base::ChildOnStop::Kill, &error))
    ::_exit(1);
  WriteText(staged.temp_path(), "half of it");
  WriteText(work.Holds("SHOW.exe"), "link");
  WriteText(work.path() + "/unlisted", "written by the work meanwhile");
  std::string report = std::to_string(helper.running() ? 1 : 0);
  base::WriteAll(ready, report.c_str());
  ::close(ready);
  for (;;) ::pause();
}

TEST(Stops, EachStopSignalRemovesTheUnfinishedWorkAndEndsWith130) {
  AdoptOrphans();
  for (int signal_number : base::kStopSignals) {
    TempDir dir;
    WriteText(dir.Path("out"), "the earlier output");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    pid_t worker = ::fork();
    if (worker == 0) {
      ::close(ready[0]);
      ::dup2(err[1], STDERR_FILENO);
      WorkUntilStopped(dir.path, ready[1]);
    }
    ::close(ready[1]);
    ::close(err[1]);
    char report[8] = {};
    ASSERT_GT(::read(ready[0], report, sizeof report), 0);
    ::close(ready[0]);
    EXPECT_STREQ(report, "1");
    ::kill(worker, signal_number);
    int status = EndStatus(worker);
    ASSERT_TRUE(WIFEXITED(status)) << strsignal(signal_number) << ": " << status;
    EXPECT_EQ(WEXITSTATUS(status), base::kExitStopped) << strsignal(signal_number);
    char said[64] = {};
    EXPECT_GT(::read(err[0], said, sizeof said - 1), 0);
    ::close(err[0]);
    EXPECT_STREQ(said, "stopped here\n");
    EXPECT_EQ(Listing(dir.path), std::vector<std::string>{"out"}) << strsignal(signal_number);
    EXPECT_EQ(ReadText(dir.Path("out")), "the earlier output");
    // The working child was adopted by the test when the worker ended: it must have been killed.
    int child_status = 0;
    pid_t child = ::waitpid(-1, &child_status, 0);
    ASSERT_GT(child, 0) << "no working child to be found";
    EXPECT_TRUE(WIFSIGNALED(child_status) && WTERMSIG(child_status) == SIGKILL) << child_status;
  }
}

TEST(Stops, AStopWhileOutputsGoInPlaceWaitsForAllOfThem) {
  TempDir dir;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t worker = ::fork();
  if (worker == 0) {
    ::close(ready[0]);
    base::StagedFile first, second;
    std::string error;
    if (!first.Create(dir.Path("a"), false, &error) || !second.Create(dir.Path("b"), false, &error)) ::_exit(1);
    auto hold = base::HoldStops();
    base::WriteAll(ready[1], "go");
    ::usleep(200'000);  // the stop arrives meanwhile
    if (!first.Commit(&error) || !second.Commit(&error)) ::_exit(1);
    hold.unlock();
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char go[2];
  ASSERT_EQ(::read(ready[0], go, sizeof go), 2);
  ::close(ready[0]);
  ::kill(worker, SIGTERM);
  int status = EndStatus(worker);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), base::kExitStopped);
  EXPECT_EQ(Listing(dir.path), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
