// The child-process helper: what a child's end comes back as, the failure to start one, the
// stops passed on to it and never to its number once it has been reaped, and its end with its
// parent.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include "base/child_process.h"
#include "tests/base/base_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

std::atomic<int> g_kills_to_children{0};
std::atomic<int> g_kills_after_reap{0};

}  // namespace

// Every kill() of the helper passes through here: a signal for a number that is no longer this
// process's child (reaped, and free to be given to another process) is counted as a fault.
extern "C" int kill(pid_t pid, int signal_number) {
  siginfo_t info{};
  if (pid > 0 && pid != ::getpid()) {
    if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD)
      ++g_kills_after_reap;
    else
      ++g_kills_to_children;
  }
  return int(::syscall(SYS_kill, pid, signal_number));
}

namespace {

using base_test::AdoptOrphans;
using base_test::EndStatus;
using base_test::ReadText;
using base_test::WaitFor;
using test_support::TempDir;

base::ChildCommand Shell(const std::string& script) {
  base::ChildCommand command;
  command.program = "/bin/sh";
  command.argv = {"sh", "-c", script};
  return command;
}

TEST(ChildProcess, ItsEndComesBackAsAShellWouldSayIt) {
  TempDir dir;
  struct Case {
    const char* script;
    std::string directory;
    bool exited;
    int shell_code;
  } cases[] = {
      {"exit 5", "", true, 5},
      {"kill -KILL $$", "", false, 128 + SIGKILL},
      {"[ \"$(pwd)\" = \"$WANT\" ]", dir.path, true, 0},
  };
  ::setenv("WANT", dir.path.c_str(), 1);
  for (const Case& c : cases) {
    base::ChildProcess child;
    base::ChildCommand command = Shell(c.script);
    command.directory = c.directory;
    std::string error;
    ASSERT_TRUE(child.Start(command, &error)) << error;
    base::ChildEnd end = child.Wait();
    EXPECT_EQ(end.exited, c.exited) << c.script;
    EXPECT_EQ(end.ShellCode(), c.shell_code) << c.script;
    EXPECT_FALSE(child.running());
  }
}

TEST(ChildProcess, RunsAnOpenFileAndACopyOfItself) {
  int fd = ::open("/bin/sh", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  base::ChildProcess from_file;
  base::ChildCommand command = Shell("exit 6");
  command.program_fd = fd;
  std::string error;
  ASSERT_TRUE(from_file.Start(command, &error)) << error;
  ::close(fd);
  EXPECT_EQ(from_file.Wait().ShellCode(), 6);

  base::ChildProcess copy;
  ASSERT_TRUE(copy.Fork([] { return 4; }, base::ChildOnStop::Kill, &error)) << error;
  EXPECT_EQ(copy.Wait().ShellCode(), 4);
}

TEST(ChildProcess, AProgramThatCannotRunIsNamedWithTheReason) {
  TempDir dir;
  struct Case {
    std::string program;
    std::string directory;
    int error_number;
    std::string message;
  } cases[] = {
      {dir.Path("missing"), "", ENOENT, "cannot run " + dir.Path("missing") + ": No such file or directory"},
      {dir.path, "", EACCES, "cannot run " + dir.path + ": Permission denied"},
      {"/bin/sh", dir.Path("gone"), ENOENT, "cannot run /bin/sh in " + dir.Path("gone") + ": No such file"},
  };
  for (const Case& c : cases) {
    base::ChildProcess child;
    base::ChildCommand command;
    command.program = c.program;
    command.argv = {c.program};
    command.directory = c.directory;
    std::string error;
    EXPECT_FALSE(child.Start(command, &error)) << c.program;
    EXPECT_EQ(errno, c.error_number) << c.program;
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    EXPECT_FALSE(child.running());
  }
}

// Stops arrive all the time, before, during and after each reap: each goes on to a child that
// has not been reaped or is dropped, and none reaches a number after its reap.
TEST(ChildProcess, NoStopReachesTheNumberOfAReapedChild) {
  std::atomic<bool> sending{false}, done{false};
  std::thread sender([&] {
    while (!done) {
      if (sending) ::syscall(SYS_kill, ::getpid(), SIGTERM);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  int forwarded = 0;
  for (int i = 0; i < 300; ++i) {
    base::ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(Shell("exit 3"), &error)) << error;
    sending = true;  // from the first child on: before it, a stop would end the test program
    base::ChildEnd end = child.Wait();
    EXPECT_TRUE((end.exited && end.code == 3) || (!end.exited && end.signal == SIGTERM)) << end.ShellCode();
    forwarded += !end.exited;
  }
  done = true;
  sender.join();
  EXPECT_EQ(g_kills_after_reap.load(), 0);
  EXPECT_GT(g_kills_to_children.load(), 0) << "no stop was passed on: the case shows nothing";
  EXPECT_GT(forwarded, 0);
}

// The parent is killed outright: its child is sent the death signal instead of running on.
TEST(ChildProcess, EndsWhenItsParentIsKilled) {
  TempDir dir;
  AdoptOrphans();
  std::string pid_file = dir.Path("pid");
  pid_t parent = ::fork();
  if (parent == 0) {
    base::ChildProcess child;
    std::string error;
    if (!child.Start(
            Shell("echo $$ > '" + pid_file + ".new' && mv '" + pid_file + ".new' '" + pid_file + "' && exec sleep 30"),
            &error))
      ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  ASSERT_TRUE(WaitFor([&] { return !ReadText(pid_file).empty(); }));
  pid_t player = pid_t(std::stoi(ReadText(pid_file)));
  ::syscall(SYS_kill, parent, SIGKILL);
  EXPECT_EQ(EndStatus(parent), SIGKILL);
  int status = EndStatus(player);
  ASSERT_NE(status, -1) << "the child runs on without its parent";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

}  // namespace
