// Renders of the saved show through pictavo render, one at a time, each a child process whose
// progress bar is read from a pseudo-terminal it is given as standard error.
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tools::studio {

// How far a render is, as its event stream tells it.
struct RenderNews {
  int version = 0;  // counts the changes
  double fraction = 0;
  bool done = false;
  bool ok = false;
  std::string message;  // when it failed
  std::string output;   // the file's name
};

class RenderJobs {
 public:
  RenderJobs() = default;
  RenderJobs(const RenderJobs&) = delete;
  RenderJobs& operator=(const RenderJobs&) = delete;
  ~RenderJobs();

  // Starts program render show output in dir; output is named relative to dir, replaced only
  // when replace says so; made is called once the render has made it, before the page hears.
  bool Start(const std::string& program, const std::string& dir, const std::string& show, const std::string& output,
             bool replace, std::function<void()> made, std::string* id, std::string* error);
  // The job's news once it is newer than seen, or at the timeout; false for no such job.
  bool Wait(const std::string& id, int seen, std::chrono::milliseconds timeout, RenderNews* news);

 private:
  struct Job;
  void Follow(const std::shared_ptr<Job>& job, int terminal);
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::shared_ptr<Job>> jobs_;
  std::thread follower_;
  bool busy_ = false;
  int next_ = 1;
};

}  // namespace tools::studio
