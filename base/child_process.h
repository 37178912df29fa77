// The one way a program here runs a child process: started with its stops passed on or tied to
// the work (see stops.h), ended with the parent (a child whose parent is gone would run on with
// no one to stop it), and reaped only once no stop can reach its process number any more, so
// that a signal never goes to another process that has been given the same number.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "base/stops.h"

namespace base {

struct ChildEnd {
  bool exited = false;
  int code = 0;    // when exited
  int signal = 0;  // when ended by a signal
  // What a shell would say: the exit code, or 128 + the signal's number.
  int ShellCode() const { return exited ? code : 128 + signal; }
};

struct ChildCommand {
  std::string program;            // the file run
  int program_fd = -1;            // or, at or above 0, the open file run (fexecve)
  std::vector<std::string> argv;  // argv[0] first
  std::string directory;          // where it runs; empty: where the parent is
  ChildOnStop on_stop = ChildOnStop::Forward;
  int death_signal = SIGTERM;  // sent to it when the parent ends
};

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A child that was not waited for is killed and reaped.
  ~ChildProcess();

  // Runs the program. The exec's failure comes back through a pipe: false, with errno set and
  // error "cannot run PROGRAM: REASON" (or "cannot run PROGRAM in DIRECTORY: REASON").
  bool Start(const ChildCommand& command, std::string* error);
  // Runs body in a copy of this process, which ends with body's result. The copy has no stop
  // watch of its own; stops that reach it end it.
  bool Fork(const std::function<int()>& body, ChildOnStop on_stop, std::string* error);
  // Waits for the child to end and reaps it.
  ChildEnd Wait();
  // Sends SIGKILL, unless the child has been reaped.
  void Kill();
  bool running() const { return pid_ > 0 && !reaped_; }

 private:
  bool Launch(const ChildCommand& command, const std::function<int()>* body, std::string* error);

  pid_t pid_ = 0;
  bool reaped_ = false;
};

}  // namespace base
