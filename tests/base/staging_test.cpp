// Staged files put in place with and without replacing, private directories and the sweep of
// abandoned ones, and the standard descriptors a program is started without.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "base/private_directory.h"
#include "base/staged_file.h"
#include "base/standard_descriptors.h"
#include "tests/base/base_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using base_test::ReadText;
using base_test::WriteText;
using test_support::TempDir;
namespace fs = std::filesystem;

TEST(StagedFile, IsPutInPlaceOnlyWhereNothingIsUnlessItMayReplace) {
  struct Case {
    const char* what_is_there;  // nullptr: nothing
    bool replace;
    bool ok;
    const char* after;
  } cases[] = {
      {nullptr, false, true, "new"},
      {nullptr, true, true, "new"},
      {"old", false, false, "old"},
      {"old", true, true, "new"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string out = dir.Path("out"), error;
    base::StagedFile staged;
    ASSERT_TRUE(staged.Create(out, c.replace, &error)) << error;
    WriteText(staged.temp_path(), "new");
    // What is there comes meanwhile, as from another program writing the same output.
    if (c.what_is_there) WriteText(out, c.what_is_there);
    EXPECT_EQ(staged.Commit(&error, 0640), c.ok) << error;
    if (!c.ok) {
      EXPECT_EQ(error, out + ": exists already; give --force to replace it");
    }
    staged.Discard();
    EXPECT_EQ(ReadText(out), c.after);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1) << "a temporary file stays";
    if (c.ok) {
      EXPECT_EQ(fs::status(out).permissions(), fs::perms(0640));
    }
  }
}

TEST(StagedFile, AFileDroppedUnfinishedLeavesNothing) {
  TempDir dir;
  std::string error, temp;
  {
    base::StagedFile staged;
    ASSERT_TRUE(staged.Create(dir.Path("out"), false, &error)) << error;
    temp = staged.temp_path();
    EXPECT_EQ(temp.rfind(dir.Path("out.tmp-"), 0), 0u) << temp;
    EXPECT_TRUE(fs::exists(temp));
  }
  EXPECT_FALSE(fs::exists(temp));
  base::StagedFile nowhere;
  EXPECT_FALSE(nowhere.Create(dir.Path("no/such/dir/out"), false, &error));
  EXPECT_NE(error.find("cannot create a temporary file beside it"), std::string::npos) << error;
}

// A finished child's number: no process has it until the system gives it out again.
pid_t GoneProcess() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

TEST(PrivateDirectory, RemovesTheAbandonedOnesOfItsKindAndNothingElse) {
  TempDir dir;
  std::string gone = std::to_string(GoneProcess()), alive = std::to_string(::getppid());
  std::string abandoned = dir.Path("work-" + gone + "-AbCd12");
  ASSERT_EQ(::mkdir(abandoned.c_str(), 0700), 0);
  WriteText(abandoned + "/player", "x");
  ASSERT_EQ(::symlink("/nowhere", (abandoned + "/SHOW.exe").c_str()), 0);
  // Kept: a live owner, another kind, a name of another form, a link, and an abandoned directory
  // holding a directory, which is not what the program puts there.
  std::vector<std::string> kept = {
      "work-" + alive + "-AbCd12", "other-" + gone + "-AbCd12", "work-" + gone,
      "work-x" + gone + "-AbCd12", "work-" + gone + "-link00",  "work-" + gone + "-deep00"};
  for (const std::string& name : kept) {
    if (name == "work-" + gone + "-link00") continue;
    ASSERT_EQ(::mkdir(dir.Path(name).c_str(), 0700), 0);
  }
  ASSERT_EQ(::symlink(abandoned.c_str(), dir.Path("work-" + gone + "-link00").c_str()), 0);
  ASSERT_EQ(::mkdir(dir.Path("work-" + gone + "-deep00/inner").c_str(), 0700), 0);

  base::PrivateDirectory made;
  std::string error;
  ASSERT_TRUE(made.Make(dir.path, "work", &error)) << error;
  std::string own = fs::path(made.path()).filename();
  EXPECT_EQ(own.rfind("work-" + std::to_string(::getpid()) + "-", 0), 0u) << own;
  EXPECT_EQ(fs::status(made.path()).permissions(), fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(fs::symlink_status(abandoned)));
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(dir.Path(name)))) << name;

  WriteText(made.Holds("player"), "x");
  std::string path = made.path();
  made.Remove();
  EXPECT_FALSE(fs::exists(path));
}

std::string Target(int fd) {
  char target[64] = {};
  ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
  return n > 0 ? target : "";
}

// Exit codes of the child below: what went wrong first.
enum Outcome { kOk, kInputNotDevNull, kOutputNotDevNull, kErrorChanged, kDescriptorLeft };

TEST(StandardDescriptors, ClosedOnesAreOpenedOnDevNullAndOpenOnesStay) {
  pid_t child = ::fork();
  if (child == 0) {
    std::string error_before = Target(STDERR_FILENO);
    int first_free = ::dup(STDERR_FILENO);  // the lowest number above the three
    ::close(first_free);
    ::close(STDIN_FILENO);
    ::close(STDOUT_FILENO);
    base::OpenClosedStandardDescriptors();
    int outcome = Target(STDIN_FILENO) != "/dev/null"     ? kInputNotDevNull
                  : Target(STDOUT_FILENO) != "/dev/null"  ? kOutputNotDevNull
                  : Target(STDERR_FILENO) != error_before ? kErrorChanged
                                                          : kOk;
    int probe = ::dup(STDERR_FILENO);
    if (outcome == kOk && probe != first_free) outcome = kDescriptorLeft;
    ::_exit(outcome);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), kOk);
}

}  // namespace
