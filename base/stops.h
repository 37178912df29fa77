// SIGINT, SIGTERM and SIGHUP ask a program to stop, whatever it is doing. Once the watch is on
// they are taken on a thread of their own. While a child started to do the program's work runs,
// a stop goes on to it (unless the terminal sent it to the whole process group, the child
// included) and the program waits for the child's answer. Otherwise the temporary files and
// directories of unfinished work are removed, any child is killed, and the program ends at once
// with kExitStopped: a stop never leaves half an output, never replaces one and never waits for
// an encoder to finish.
#pragma once
#include <sys/types.h>

#include <csignal>
#include <mutex>
#include <string>

namespace base {

// One exit code for every stop, whichever of the three signals it was.
inline constexpr int kExitStopped = 130;
inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Starts the watch; later calls do nothing. A SIGHUP that is ignored when the watch starts (a
// program started with nohup, to outlive its terminal) stays ignored.
void WatchStops();

// The line written on standard error when a stop ends the program; none until one is set.
void SetStopLine(const std::string& line);

enum class StopRemoves {
  File,
  Directory,       // with everything directly inside it, even what is still being written there
  EmptyDirectory,  // only while nothing else is in it, once what was watched after it has gone
};

// A temporary file or directory of the work in progress, removed by a stop until released.
// Paths go in the reverse order of their watching.
class RemovedOnStop {
 public:
  RemovedOnStop() = default;
  RemovedOnStop(const RemovedOnStop&) = delete;
  RemovedOnStop& operator=(const RemovedOnStop&) = delete;
  ~RemovedOnStop() { Release(); }
  void Watch(const std::string& path, StopRemoves what);
  void Release();

 private:
  int id_ = 0;
};

// Held while outputs are put in place: a stop that comes meanwhile waits until they all are, so
// that it finds either none of them in place or every one.
std::unique_lock<std::recursive_mutex> HoldStops();

// For the child-process helper. How a stop treats the child that runs.
enum class ChildOnStop {
  Forward,  // the signal goes on to the child, and the child's exit is the program's answer
  Kill,     // the child is part of the work: it is killed and the program stops
};
// Called with HoldStops() held, right after the fork.
void StopsGoToChild(pid_t pid, ChildOnStop how);
// After this no stop reaches the child any more, so it may be reaped. answered: it ran and its
// exit is the program's answer, so later stops find the program tidying up and are dropped.
void StopsLeaveChild(bool answered);

}  // namespace base
