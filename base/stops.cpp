// The stop watch: a handler that only writes the signal into a pipe, in whichever thread it
// runs, and a thread that reads the pipe and acts under one lock. The same lock guards the
// registry of temporary paths, the child that runs and the putting in place of outputs, so a
// stop sees each of them either before or after, never half way.
#include "base/stops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "base/write_all.h"

namespace base {

namespace {

struct Received {
  int signal_number;
  int code;  // si_code: SI_KERNEL for what the terminal sent to its foreground process group
};

struct Watched {
  int id;
  std::string path;
  StopRemoves what;
};

struct WatchState {
  std::recursive_mutex lock;
  std::vector<Watched> paths;
  int next_id = 1;
  std::string line;
  pid_t child = 0;
  ChildOnStop how = ChildOnStop::Forward;
  bool answered = false;  // a forwarded child has ended: its exit is the answer
};

WatchState* g_watch = new WatchState;  // never destroyed: the watch thread may use it until exit

WatchState& TheWatch() { return *g_watch; }

std::atomic<int> g_pipe_write{-1};

void OnStopSignal(int signal_number, siginfo_t* info, void*) {
  int saved = errno;
  Received r{signal_number, info ? info->si_code : 0};
  int fd = g_pipe_write.load();
  if (fd >= 0) WriteAll(fd, &r, sizeof r);
  errno = saved;
}

// Files that are still being created inside the directory land nowhere once it has been moved
// aside; whatever was created before the move is listed and removed.
void RemoveFlatDirectory(const std::string& path) {
  std::string aside = path + ".stopped";
  const std::string& dir = ::rename(path.c_str(), aside.c_str()) == 0 ? aside : path;
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    if (DIR* d = ::fdopendir(fd)) {
      while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (::unlinkat(fd, name.c_str(), 0) != 0) ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
      }
      ::closedir(d);
    } else {
      ::close(fd);
    }
  }
  ::rmdir(dir.c_str());
}

[[noreturn]] void EndForStop(WatchState& w) {
  if (w.child > 0) ::kill(w.child, SIGKILL);
  for (auto it = w.paths.rbegin(); it != w.paths.rend(); ++it) {
    switch (it->what) {
      case StopRemoves::File: ::unlink(it->path.c_str()); break;
      case StopRemoves::Directory: RemoveFlatDirectory(it->path); break;
      case StopRemoves::EmptyDirectory: ::rmdir(it->path.c_str()); break;
    }
  }
  if (!w.line.empty()) WriteAll(STDERR_FILENO, (w.line + "\n").c_str());
  ::_exit(kExitStopped);
}

void Act(WatchState& w, const Received& r) {
  std::lock_guard<std::recursive_mutex> hold(w.lock);
  if (w.how == ChildOnStop::Forward && (w.child > 0 || w.answered)) {
    if (w.child > 0 && r.code != SI_KERNEL) ::kill(w.child, r.signal_number);
    return;
  }
  EndForStop(w);  // with the lock held: nothing is put in place or started any more
}

void WatchLoop(int fd) {
  WatchState& w = TheWatch();
  for (;;) {
    Received r;
    ssize_t n = ::read(fd, &r, sizeof r);
    if (n == sizeof r)
      Act(w, r);
    else if (n < 0 && errno != EINTR)
      return;
  }
}

void StartWatch() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);  // a handler never waits: a full pipe has a stop in it already
  g_pipe_write.store(fds[1]);
  std::thread(WatchLoop, fds[0]).detach();
  struct sigaction action {};
  action.sa_sigaction = OnStopSignal;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int s : kStopSignals) {
    // A shell starts a background job with SIGINT ignored, yet kill -INT is meant for it.
    struct sigaction before {};
    if (s == SIGHUP && ::sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
  }
}

}  // namespace

void WatchStops() {
  // A copy made by fork has the memory of the watch but not its thread: it starts its own.
  static std::mutex starting;
  static pid_t started_in = 0;
  std::lock_guard<std::mutex> hold(starting);
  if (started_in == ::getpid()) return;
  // The copy's work is its own, and the lock may have been held across the fork.
  if (started_in != 0) g_watch = new WatchState;
  started_in = ::getpid();
  StartWatch();
}

void SetStopLine(const std::string& line) {
  WatchState& w = TheWatch();
  std::lock_guard<std::recursive_mutex> hold(w.lock);
  w.line = line;
}

void RemovedOnStop::Watch(const std::string& path, StopRemoves what) {
  WatchStops();
  Release();
  WatchState& w = TheWatch();
  std::lock_guard<std::recursive_mutex> hold(w.lock);
  id_ = w.next_id++;
  w.paths.push_back({id_, path, what});
}

void RemovedOnStop::Release() {
  if (id_ == 0) return;
  WatchState& w = TheWatch();
  std::lock_guard<std::recursive_mutex> hold(w.lock);
  for (auto it = w.paths.begin(); it != w.paths.end(); ++it)
    if (it->id == id_) {
      w.paths.erase(it);
      break;
    }
  id_ = 0;
}

std::unique_lock<std::recursive_mutex> HoldStops() { return std::unique_lock<std::recursive_mutex>(TheWatch().lock); }

void StopsGoToChild(pid_t pid, ChildOnStop how) {
  WatchState& w = TheWatch();
  std::lock_guard<std::recursive_mutex> hold(w.lock);
  w.child = pid;
  w.how = how;
  w.answered = false;
}

void StopsLeaveChild(bool answered) {
  WatchState& w = TheWatch();
  std::lock_guard<std::recursive_mutex> hold(w.lock);
  w.answered = answered && w.how == ChildOnStop::Forward;
  w.child = 0;
}

}  // namespace base
