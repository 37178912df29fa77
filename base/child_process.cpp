// fork, the child's setup, exec and the reap. Between fork and exec the child only makes
// system calls: the argument vector is built before the fork.
#include "base/child_process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/write_all.h"

namespace base {

namespace {

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kStopSignals) sigaddset(&set, s);
  return set;
}

// The stop handlers belong to the parent's watch; the child starts with the usual ones, or
// keeps a signal ignored as the parent found it.
void ChildSignals(pid_t parent, int death_signal) {
  for (int s : kStopSignals) {
    struct sigaction now {};
    if (::sigaction(s, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) ::signal(s, SIG_DFL);
  }
  sigset_t set = StopSet();
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::prctl(PR_SET_PDEATHSIG, death_signal);
  // The parent may have ended before the death signal was asked for: then nothing sends it.
  if (::getppid() != parent) ::_exit(128 + death_signal);
}

[[noreturn]] void ExecChild(const ChildCommand& command, char* const* argv, int report) {
  int error = 0;
  if (!command.directory.empty() && ::chdir(command.directory.c_str()) != 0) {
    error = errno;
  } else {
    if (command.program_fd >= 0)
      ::fexecve(command.program_fd, argv, environ);
    else
      ::execv(command.program.c_str(), argv);
    error = errno;
  }
  WriteAll(report, &error, sizeof error);
  ::_exit(127);
}

std::string CannotRun(const ChildCommand& command, int error) {
  std::string what = "cannot run " + command.program;
  if (!command.directory.empty()) what += " in " + command.directory;
  return what + ": " + std::strerror(error);
}

}  // namespace

ChildProcess::~ChildProcess() {
  if (!running()) return;
  Kill();
  Wait();
}

bool ChildProcess::Launch(const ChildCommand& command, const std::function<int()>* body, std::string* error) {
  WatchStops();
  std::vector<char*> argv;
  for (const std::string& a : command.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    *error = CannotRun(command, errno);
    return false;
  }
  pid_t parent = ::getpid();
  {
    // A stop waits until the child is known, so that it reaches the child too.
    auto hold = HoldStops();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(report[0]);
      ChildSignals(parent, command.death_signal);
      if (body) {
        ::close(report[1]);  // nothing is exec'd: the parent learns of the start as the pipe closes
        ::_exit((*body)());
      }
      ExecChild(command, argv.data(), report[1]);
    }
    if (pid_ > 0) StopsGoToChild(pid_, command.on_stop);
  }
  int fork_error = errno;
  ::close(report[1]);
  if (pid_ < 0) {
    ::close(report[0]);
    pid_ = 0;
    *error = CannotRun(command, fork_error);
    errno = fork_error;
    return false;
  }
  reaped_ = false;
  int exec_error = 0;
  ssize_t n;
  do n = ::read(report[0], &exec_error, sizeof exec_error);
  while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n != sizeof exec_error) return true;  // the pipe closed on the exec
  {
    auto hold = HoldStops();
    StopsLeaveChild(false);
    reaped_ = true;
  }
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  *error = CannotRun(command, exec_error);
  errno = exec_error;
  return false;
}

bool ChildProcess::Start(const ChildCommand& command, std::string* error) { return Launch(command, nullptr, error); }

bool ChildProcess::Fork(const std::function<int()>& body, ChildOnStop on_stop, std::string* error) {
  ChildCommand command;
  command.program = "a copy of this program";
  command.on_stop = on_stop;
  command.death_signal = SIGKILL;
  return Launch(command, &body, error);
}

ChildEnd ChildProcess::Wait() {
  ChildEnd end;
  if (!running()) return end;
  // The child becomes a zombie first, which keeps its number taken while stops are turned away.
  siginfo_t info{};
  while (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  sigset_t set = StopSet(), before;
  ::pthread_sigmask(SIG_BLOCK, &set, &before);
  {
    auto hold = HoldStops();
    StopsLeaveChild(true);
    reaped_ = true;  // from here on Kill leaves the number alone
  }
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (WIFEXITED(status)) {
    end.exited = true;
    end.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
  }
  return end;
}

void ChildProcess::Kill() {
  auto hold = HoldStops();
  if (running()) ::kill(pid_, SIGKILL);
}

}  // namespace base
