// What the base tests share: reading a small file, waiting for one to appear, and adopting the
// processes orphaned below the test, so that a child left running by a process the test ended
// shows up as the test's own.
#pragma once
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace base_test {

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Polls until check() is true or seconds have passed; the result of the last check.
template <typename Check>
bool WaitFor(Check check, double seconds = 10) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!check()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline void AdoptOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

// The status of pid (a child or an adopted orphan) once it has ended, or -1 after seconds.
inline int EndStatus(pid_t pid, double seconds = 10) {
  int status = -1;
  bool ended = WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, seconds);
  return ended ? status : -1;
}

}  // namespace base_test
