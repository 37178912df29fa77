// pictavo render told to stop, from outside: SIGINT, SIGTERM and SIGHUP sent to pictavo's own
// process in each phase of a render on a terminal (the measuring run, the presentation, the
// encoding of the end) end it with 130, keep the earlier output as it was, and leave no
// temporary file, no private directory and no process behind. Then the output that another
// program put in place meanwhile, a show that is a FIFO, and closed standard descriptors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

#include "tests/export/export_fixture.h"

namespace {

using namespace export_test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Pictavo() {
  const char* build = std::getenv("PICTAVO_BUILD_DIR");
  return std::string(build ? build : ".") + "/tools/pictavo";
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The children of pid, from /proc.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  for (pid_t child; in >> child;) children.push_back(child);
  return children;
}

// pictavo render on a terminal of its own, in dir with TMPDIR dir/tmp; what it draws is read
// as it comes.
class TerminalRender {
 public:
  TerminalRender(const TempDir& dir, const std::vector<std::string>& arguments) {
    std::vector<std::string> args = {"pictavo", "render"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    pid_ = ::forkpty(&terminal_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::setenv("TMPDIR", dir.Path("tmp").c_str(), 1);
      ::unsetenv("PICTAVO_EXPORT");
      if (::chdir(dir.path.c_str()) == 0) ::execv(Pictavo().c_str(), argv.data());
      ::_exit(99);
    }
  }
  ~TerminalRender() {
    if (terminal_ >= 0) ::close(terminal_);
  }

  pid_t pid() const { return pid_; }
  const std::string& drawn() const { return drawn_; }

  // Reads what is drawn until ready() holds, for at most seconds.
  bool WaitUntil(const std::function<bool()>& ready, double seconds = 20) {
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!ready()) {
      if (Clock::now() > end) return false;
      struct pollfd p {
        terminal_, POLLIN, 0
      };
      if (::poll(&p, 1, 5) == 1) {
        char buffer[4096];
        ssize_t n = ::read(terminal_, buffer, sizeof buffer);
        if (n > 0) drawn_.append(buffer, size_t(n));
      }
    }
    return true;
  }

  // The exit status, or -1 when pictavo has not ended within seconds (then it is killed).
  int Status(double seconds) {
    int status = -1;
    bool ended = WaitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, seconds);
    if (ended) return status;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int terminal_ = -1;
  std::string drawn_;
};

// Processes left behind come to the test, which adopts orphans; each must end within seconds.
// Those that do not are named and killed.
std::string Leftovers(double seconds) {
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    int status;
    pid_t pid = ::waitpid(-1, &status, WNOHANG);
    if (pid < 0) return "";  // no child of any kind
    if (pid == 0 && Clock::now() > end) break;
    if (pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::string left;
  for (pid_t pid : ChildrenOf(::getpid())) {
    left += " " + ReadText("/proc/" + std::to_string(pid) + "/comm");
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  return left;
}

// A show of moving pictures long enough for every phase: fades, wipes and sweeps.
std::string WriteLongShow(const TempDir& dir) {
  std::vector<SlideSetup> slides;
  for (int i = 0; i < 6; ++i) {
    SlideSetup s;
    s.duration = 2.0;
    s.in_effect = int16_t(1 + i % 4);
    s.out_effect = int16_t(2 + i % 3);
    slides.push_back(s);
  }
  return WriteShow(dir, "STOP", slides);
}

// Where in the render the stop comes, and how the test knows the render is there.
struct Phase {
  const char* name;
  const char* until;  // show seconds rendered
  std::function<bool(const TerminalRender&)> reached;
};

bool MeasuringRunGoes(const TerminalRender& render) {
  for (pid_t exporter : ChildrenOf(render.pid()))
    if (!ChildrenOf(exporter).empty()) return true;
  return false;
}

bool BarIsDrawn(const TerminalRender& render) { return render.drawn().find("\r[") != std::string::npos; }

// The bar's last drawing ends its line; the encoders then finish what they hold and the
// muxer writes the end of the file.
bool PresentationIsOver(const TerminalRender& render) {
  return render.drawn().find("\x1b[K\r\n") != std::string::npos || render.drawn().find("\x1b[K\n") != std::string::npos;
}

TEST(RenderStop, EachStopInEachPhaseEndsWith130AndKeepsTheEarlierOutput) {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  const Phase phases[] = {
      {"the measuring run", "100000", MeasuringRunGoes},
      {"the presentation", "30", [](const TerminalRender& r) { return BarIsDrawn(r) && !PresentationIsOver(r); }},
      {"the encoding of the end", "8", PresentationIsOver},
  };
  for (const Phase& phase : phases)
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
      std::string label = std::string(strsignal(signal_number)) + " in " + phase.name;
      TempDir dir;
      ASSERT_EQ(::mkdir(dir.Path("tmp").c_str(), 0700), 0);
      WriteLongShow(dir);
      std::ofstream(dir.Path("out.mp4")) << "the earlier output";
      TerminalRender render(dir, {"STOP.exe", "out.mp4", "--size", "1920x1080", "--until", phase.until, "--force"});
      bool reached = render.WaitUntil([&] { return phase.reached(render); });
      EXPECT_TRUE(reached) << label << ": never reached; drawn: " << render.drawn();
      ::kill(render.pid(), signal_number);
      int status = render.Status(15);
      EXPECT_TRUE(WIFEXITED(status)) << label << ": status " << status;
      EXPECT_EQ(WEXITSTATUS(status), 130) << label;
      EXPECT_NE(render.drawn().find("pictavo: interrupted; nothing written"), std::string::npos) << label;
      EXPECT_TRUE(ReadText(dir.Path("out.mp4")) == "the earlier output") << label << ": the earlier output is replaced";
      EXPECT_EQ(Listing(dir.path), (std::vector<std::string>{"STOP.exe", "out.mp4", "tmp"})) << label;
      EXPECT_EQ(Listing(dir.Path("tmp")), std::vector<std::string>{}) << label;
      EXPECT_EQ(Leftovers(2), "") << label << ": processes left running";
    }
}

// pictavo render with its messages in dir/.stderr, with no terminal: in a session of its own, so
// that no hang-up from a terminal reaches the exporter.
pid_t StartRender(const TempDir& dir, const std::vector<std::string>& arguments) {
  std::vector<std::string> args = {"pictavo", "render"};
  args.insert(args.end(), arguments.begin(), arguments.end());
  pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::setsid();
    ::setenv("TMPDIR", dir.Path("tmp").c_str(), 1);
    ::unsetenv("PICTAVO_EXPORT");
    if (::chdir(dir.path.c_str()) != 0 || !std::freopen(".stderr", "w", stderr)) ::_exit(99);
    ::execv(Pictavo().c_str(), argv.data());
    ::_exit(98);
  }
  return pid;
}

// Waits until the render has started to write its output under a temporary name.
bool OutputIsStaged(const TempDir& dir) {
  auto staged = [&] {
    for (const std::string& name : Listing(dir.path))
      if (name.rfind("out.mp4.tmp-", 0) == 0) return true;
    return false;
  };
  auto end = Clock::now() + std::chrono::seconds(20);
  while (!staged() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return staged();
}

// pictavo killed outright while it renders: the exporter ends too and takes its work along.
TEST(RenderStop, AKilledPictavoTakesTheRenderAlong) {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.Path("tmp").c_str(), 0700), 0);
  WriteLongShow(dir);
  pid_t render = StartRender(dir, {"STOP.exe", "out.mp4", "--size", "1920x1080", "--until", "30"});
  ASSERT_TRUE(OutputIsStaged(dir)) << "the render never started its output";
  ::kill(render, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(render, &status, 0), render);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_EQ(Leftovers(10), "") << "processes left running";
  EXPECT_EQ(Listing(dir.path), (std::vector<std::string>{".stderr", "STOP.exe", "tmp"}));
  EXPECT_EQ(Listing(dir.Path("tmp")), std::vector<std::string>{});
}

// A render with music under it is stopped like any other: nothing of it stays, and the earlier
// output is kept.
TEST(RenderStop, ARenderWithMusicStoppedLeavesNothing) {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  for (int signal_number : {SIGINT, SIGTERM}) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.Path("tmp").c_str(), 0700), 0);
    WriteLongShow(dir);
    std::string tone = "ffmpeg -v error -f lavfi -i sine=duration=2 '" + dir.Path("music.flac") + "'";
    ASSERT_EQ(std::system(tone.c_str()), 0);
    std::ofstream(dir.Path("out.mp4")) << "the earlier output";
    pid_t render = StartRender(dir, {"STOP.exe", "out.mp4", "--size", "1920x1080", "--until", "30", "--force",
                                     "--audio", "music.flac", "--audio-loop"});
    ASSERT_TRUE(OutputIsStaged(dir)) << "the render never started its output";
    ::kill(render, signal_number);
    int status = 0;
    ASSERT_EQ(::waitpid(render, &status, 0), render);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 130) << strsignal(signal_number);
    EXPECT_TRUE(ReadText(dir.Path("out.mp4")) == "the earlier output") << strsignal(signal_number);
    EXPECT_EQ(Listing(dir.path), (std::vector<std::string>{".stderr", "STOP.exe", "music.flac", "out.mp4", "tmp"}));
    EXPECT_EQ(Listing(dir.Path("tmp")), std::vector<std::string>{});
    EXPECT_EQ(Leftovers(10), "") << "processes left running";
  }
}

// Another program puts the same output in place while the render runs: without --force the
// render does not replace it.
TEST(RenderStop, AnOutputThatAppearsMeanwhileIsNotReplacedWithoutForce) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.Path("tmp").c_str(), 0700), 0);
  WriteLongShow(dir);
  pid_t render = StartRender(dir, {"STOP.exe", "out.mp4", "--size", "1920x1080", "--until", "8"});
  ASSERT_TRUE(OutputIsStaged(dir)) << "the render never started its output";
  std::ofstream(dir.Path("out.mp4")) << "the other program's output";
  int status = 0;
  ::waitpid(render, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(ReadText(dir.Path(".stderr")).find("out.mp4: exists already"), std::string::npos)
      << ReadText(dir.Path(".stderr"));
  EXPECT_TRUE(ReadText(dir.Path("out.mp4")) == "the other program's output")
      << "the other program's output is replaced";
  EXPECT_EQ(Listing(dir.path), (std::vector<std::string>{".stderr", "STOP.exe", "out.mp4", "tmp"}));
}

TEST(RenderStop, AShowThatIsNotARegularFileIsRefusedWithoutWaitingForIt) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.Path("FIFO.exe").c_str(), 0600), 0);
  // timeout ends a render that would wait for a writer for ever.
  std::string command =
      "cd '" + dir.path + "' && env -u PICTAVO_EXPORT timeout 10 '" + Pictavo() + "' render FIFO.exe out.mp4 2>err.txt";
  int status = std::system(command.c_str());
  std::string err = ReadText(dir.Path("err.txt"));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << ": " << err;
  EXPECT_NE(err.find("FIFO.exe: not a regular file but a FIFO; only a regular file can be read"), std::string::npos)
      << err;
  EXPECT_FALSE(fs::exists(dir.Path("out.mp4")));
}

TEST(RenderStop, ClosedStandardDescriptorsDoNotStopARender) {
  TempDir dir;
  WriteShow(dir, "SHORT", {SlideSetup{}});
  int n = 0;
  for (const char* closed : {"<&-", ">&-", "2>&-", "<&- >&- 2>&-"}) {
    std::string out = "out" + std::to_string(n++) + ".gif";
    std::string command = "cd '" + dir.path + "' && env -u PICTAVO_EXPORT '" + Pictavo() + "' render SHORT.exe " + out +
                          " --until 1 " + closed;
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << closed << ": " << status;
    EXPECT_TRUE(fs::exists(dir.Path(out))) << closed;
  }
}

}  // namespace
