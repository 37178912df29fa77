// A render's child writes its progress bar to a pseudo-terminal, as it would to the user's
// terminal; the studio reads "[###...]  12.3 s / 40.0 s" from it, and the last other line as
// the reason of a failure.
#include "tools/studio/studio_render.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <regex>

#include "base/child_process.h"

namespace tools::studio {

// Held by both jobs_ and the follower thread. Once the job is in jobs_, news is touched only under
// mutex_, since Wait copies it from other threads.
struct RenderJobs::Job {
  RenderNews news;
  std::function<void()> made;
  base::ChildProcess child;
};

namespace {

// The pseudo-terminal's two ends: the studio reads the first, the child writes the second.
bool OpenTerminal(int* main_end, std::string* side, std::string* error) {
  *main_end = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (*main_end < 0 || ::grantpt(*main_end) != 0 || ::unlockpt(*main_end) != 0) {
    *error = std::string("pictavo studio: cannot open a pseudo-terminal for the render: ") + std::strerror(errno);
    if (*main_end >= 0) ::close(*main_end);
    return false;
  }
  char name[128];
  if (::ptsname_r(*main_end, name, sizeof name) != 0) {
    *error = "pictavo studio: cannot name the render's pseudo-terminal";
    ::close(*main_end);
    return false;
  }
  *side = name;
  return true;
}

// Text of the terminal without its escape sequences.
std::string Plain(const std::string& text) {
  // Codes such as ESC[2K go, so that a line made of them alone counts as empty and cannot become
  // the reason of a failure.
  static const std::regex kEscape("\x1b\\[[0-9;]*[A-Za-z]");
  return std::regex_replace(text, kEscape, "");
}

}  // namespace

// Killing the child closes its end of the terminal, which ends Follow's read loop. The join comes
// after mutex_ is released, because Follow takes it to post the last news.
RenderJobs::~RenderJobs() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [id, job] : jobs_) job->child.Kill();
  }
  if (follower_.joinable()) follower_.join();
}

bool RenderJobs::Start(const std::string& program, const std::string& dir, const std::string& show,
                       const std::string& output, bool replace, std::function<void()> made, std::string* id,
                       std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (busy_) {
    *error = "pictavo studio: a render is running already; wait for it to finish";
    return false;
  }
  int terminal = -1;
  std::string side;
  if (!OpenTerminal(&terminal, &side, error)) return false;
  auto job = std::make_shared<Job>();
  job->news.output = output;
  job->made = std::move(made);
  std::vector<std::string> argv{program, "render", show, output};
  if (replace) argv.push_back("--force");
  // Made before the fork: the copy of a process with threads may not allocate.
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  // Runs in the child: the terminal becomes standard error, the other two streams go to /dev/null.
  // execv returns only on failure, so a 127 reaches Follow as a failed render's exit code.
  auto body = [&]() -> int {
    int fd = ::open(side.c_str(), O_RDWR | O_NOCTTY);
    int null = ::open("/dev/null", O_RDWR);
    if (fd < 0 || null < 0 || ::dup2(fd, STDERR_FILENO) < 0 || ::dup2(null, STDIN_FILENO) < 0 ||
        ::dup2(null, STDOUT_FILENO) < 0 || ::chdir(dir.c_str()) != 0)
      return 127;
    ::execv(program.c_str(), args.data());
    return 127;
  };
  if (!job->child.Fork(body, base::ChildOnStop::Kill, error)) {
    ::close(terminal);
    return false;
  }
  // busy_ is false, so the previous follower is past its last use of mutex_ and the join cannot
  // deadlock on it. Assigning over a thread still joinable would end the program.
  if (follower_.joinable()) follower_.join();
  *id = std::to_string(next_++);
  jobs_[*id] = job;
  busy_ = true;
  follower_ = std::thread([this, job, terminal] { Follow(job, terminal); });
  return true;
}

void RenderJobs::Follow(const std::shared_ptr<Job>& job, int terminal) {
  static const std::regex kProgress(R"(([0-9.]+) s / ([0-9.]+) s)");
  std::string pending, last_line;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(terminal, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO once the child's end has closed
    pending.append(buffer, size_t(n));
    size_t cut;
    // Both \r and \n end a piece, so a bar redrawn in place is read at each redraw; a piece split
    // between two reads waits in pending.
    while ((cut = pending.find_first_of("\r\n")) != std::string::npos) {
      std::string piece = Plain(pending.substr(0, cut));
      pending.erase(0, cut + 1);
      std::smatch m;
      if (std::regex_search(piece, m, kProgress)) {
        double done = std::stod(m[1].str()), whole = std::stod(m[2].str());
        std::lock_guard<std::mutex> lock(mutex_);
        // "12.3 s / 40.0 s" gives 0.3075; a whole of 0 gives 0 rather than a division by zero, and
        // a time past the end is held at 1.
        job->news.fraction = whole > 0 ? std::min(1.0, done / whole) : 0;
        ++job->news.version;
        changed_.notify_all();
      } else if (!piece.empty()) {
        last_line = piece;
      }
    }
  }
  ::close(terminal);
  base::ChildEnd end = job->child.Wait();
  const bool ok = end.exited && end.code == 0;
  // Called without mutex_: made may take a lock its caller holds around Start, which takes mutex_
  // second, and the opposite order here could deadlock.
  if (ok && job->made) job->made();
  // The result and busy_ change under one lock, so a waiter sees the end whole and the next Start
  // is let in only after made has run.
  std::lock_guard<std::mutex> lock(mutex_);
  job->news.done = true;
  job->news.ok = ok;
  if (!job->news.ok)
    job->news.message =
        !last_line.empty() ? last_line : "pictavo render ended with code " + std::to_string(end.ShellCode());
  else
    job->news.fraction = 1;
  ++job->news.version;
  busy_ = false;
  changed_.notify_all();
}

// version starts at 0 and only grows, so a seen of -1 returns at once. Finished jobs stay in
// jobs_, so a page that asks late still hears the end.
bool RenderJobs::Wait(const std::string& id, int seen, std::chrono::milliseconds timeout, RenderNews* news) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto at = jobs_.find(id);
  if (at == jobs_.end()) return false;
  std::shared_ptr<Job> job = at->second;
  changed_.wait_for(lock, timeout, [&] { return job->news.version != seen; });
  *news = job->news;
  return true;
}

}  // namespace tools::studio
