// The built player in a hostile environment: something other than a disk file where the show
// file should be, at the start or swapped in during the show; signals from the first moments
// after exec on; a status object that is squatted or cannot be given its bytes; and the
// terminal's attributes after the last line. Every run has a watchdog: a hang is a failure.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "authoring/show_writer.h"
#include "tests/player/player_fixture.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

using player_test::Bytes;
using player_test::Slide;
using Clock = std::chrono::steady_clock;

// Returned by a preparation step that the machine does not permit. Run turns it into
// Outcome::skipped, so the test can be skipped instead of failing.
constexpr int kSkipInChild = 77;

// How long the process has waited, runnable, for a processor (/proc/PID/schedstat), or -1.
int64_t RunQueueWaitNs(pid_t pid) {
  // The first two numbers in this file are the time spent running and the time spent waiting for a
  // processor, both in nanoseconds. If the process is gone or the kernel does not provide the
  // file, the read fails and the result is -1.
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  int64_t running = 0, waiting = -1;
  if (!(in >> running >> waiting)) return -1;
  return waiting;
}

// What a run needs beyond the defaults, which are a pipe for standard output, no signal and a
// watchdog of 20 seconds. A signal of 0 means that none is sent, whatever the other signal fields
// say.
struct RunOptions {
  bool terminal = false;         // standard output on a pseudo-terminal
  std::vector<std::string> env;  // NAME=VALUE added to the environment
  int signal = 0;                // sent signal_delay after exec, or after the first output
  std::chrono::microseconds signal_delay{0};
  bool signal_after_output = false;
  std::function<void()> after_output;  // run once when the first output arrives
  std::function<int()> in_child;       // run in the child before exec; non-zero: _exit with it
  std::chrono::seconds timeout{20};
};

// A player that ends by itself sets exit_code and leaves signal at 0; one that is killed does the
// opposite. The watchdog kills with SIGKILL, so a hung run has both hung and that signal set.
// seconds_after_signal stays at -1 when Run sent no signal.
struct Outcome {
  std::string out, err;
  int exit_code = -1;
  int signal = 0;  // the signal that ended it, if one did
  bool hung = false;
  double seconds_after_signal = -1;
  bool skipped = false;  // in_child could not prepare
};

// Like a full image of one colour value shown for the given time, with the options left to the
// caller. With "X" the show ends after this slide; the tests that need a show still running use a
// long duration without it.
authoring::SlideEntry TimedSlide(double seconds, const char* options = "") {
  authoring::SlideEntry s = Slide(authoring::EncodeRunLength(Bytes(64000, 1)));
  s.options = options;
  s.in_effect = 0;
  s.out_effect = 0;
  s.palette[3] = 63;
  Real6FromDouble(seconds, &s.duration);
  return s;
}

// Lets the parent read after poll without any risk of blocking. The flag is added to those already
// set, and the player's own end of the pipe or terminal is not affected.
void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

class PlayerHardening : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("PICTAVO_BUILD_DIR");
    ASSERT_NE(build, nullptr) << "PICTAVO_BUILD_DIR names the build directory";
    std::string template_path = std::string(build) + "/player/pictavo-player";
    std::string error;
    ASSERT_TRUE(authoring::StampPlayer(template_path, Path("player"), "SHOW", &error)) << error;
    // The process id keeps test programs running at the same time apart. An object of that name
    // left over from an earlier process is removed before the test.
    status_object_ = "/pictavo-hardening-" + std::to_string(getpid());
    shm_unlink(status_object_.c_str());
  }
  // The player leaves its status object in place when it ends, so the test has to remove it.
  void TearDown() override { shm_unlink(status_object_.c_str()); }

  std::string Path(const std::string& name) const { return dir_.Path(name); }
  // On Linux a shared memory object is a file under /dev/shm, which lets the tests plant and
  // inspect it with ordinary file calls. status_object_ already begins with the slash.
  std::string ShmPath() const { return "/dev/shm" + status_object_; }

  void WriteShow(const std::vector<authoring::SlideEntry>& slides, const std::string& name = "SHOW.exe") {
    player_test::WriteFile(Path(name), authoring::BuildShowFile(slides));
  }

  // Runs the stamped player in the directory under SDL's dummy video driver.
  Outcome Run(const RunOptions& options) {
    Outcome run;
    std::vector<std::string> env_strings;
    // Both variables are set again below. An inherited entry would stand first in the list and
    // could be the one the player finds.
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0 && std::strncmp(*e, "PICTAVO_STATUS_OBJECT=", 22) != 0)
        env_strings.push_back(*e);
    env_strings.push_back("SDL_VIDEODRIVER=dummy");
    env_strings.push_back("SDL_AUDIODRIVER=dummy");
    env_strings.push_back("PICTAVO_STATUS_OBJECT=" + status_object_);
    for (const std::string& e : options.env) env_strings.push_back(e);
    std::vector<char*> envp;
    for (std::string& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);

    int out[2], err[2], exec_seen[2];
    int pty_master = -1;
    if (options.terminal) {
      int slave = -1;
      if (openpty(&pty_master, &slave, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return run;
      }
      // Raw mode turns output processing off, so a "\n" from the player arrives unchanged and the
      // tests can compare the same text as through a pipe. It is set before the fork, so the
      // player starts with it.
      termios raw;
      tcgetattr(slave, &raw);
      cfmakeraw(&raw);
      tcsetattr(slave, TCSANOW, &raw);
      // The two ends of the terminal take the places of a pipe's ends, and everything after this
      // works the same for both.
      out[0] = pty_master;
      out[1] = slave;
    } else if (pipe(out) != 0) {
      return run;
    }
    // This third pipe tells the parent how the child got on. A successful exec closes the write
    // end, so the read returns 0; a failed in_child sends its code first, so the read returns 1.
    if (pipe(err) != 0 || pipe2(exec_seen, O_CLOEXEC) != 0) return run;
    std::string exe = Path("player");
    pid_t pid = fork();
    if (pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      close(out[0]);
      close(out[1]);
      close(err[0]);
      close(err[1]);
      close(exec_seen[0]);
      int null = open("/dev/null", O_RDONLY);
      dup2(null, STDIN_FILENO);
      if (chdir(dir_.path.c_str()) != 0) _exit(120);
      // The preparation runs in the process that becomes the player, so what survives exec, such
      // as an ignored signal or a mount namespace, is in force when the player starts.
      if (options.in_child)
        if (int code = options.in_child()) {
          char code_byte = char(code);
          ssize_t ignored = write(exec_seen[1], &code_byte, 1);
          (void)ignored;
          _exit(code);
        }
      char* argv[] = {exe.data(), nullptr};
      execve(exe.c_str(), argv, envp.data());
      _exit(121);
    }
    // While the parent held these write ends, its reads could not reach the end of output, and the
    // read from exec_seen would wait for ever.
    close(out[1]);
    close(err[1]);
    close(exec_seen[1]);
    // The close-on-exec pipe reaches its end the moment exec has replaced the child.
    char code_byte = 0;
    // Blocks until exec or the child's end, so the time taken next starts at exec and leaves out
    // the fork and the preparation.
    ssize_t got = read(exec_seen[0], &code_byte, 1);
    close(exec_seen[0]);
    Clock::time_point exec_time = Clock::now();
    if (got == 1) run.skipped = code_byte == kSkipInChild;

    // The largest time point stands for "no signal due". It is used before a signal is planned and
    // again after it has been sent.
    Clock::time_point signal_at = Clock::time_point::max();
    if (options.signal && !options.signal_after_output) signal_at = exec_time + options.signal_delay;
    // A delay after exec counts the time the player could run: time spent waiting for a busy
    // machine's processor is added to it.
    const int64_t waited_at_exec = RunQueueWaitNs(pid);
    Clock::time_point signalled = Clock::time_point::max();
    Clock::time_point deadline = exec_time + options.timeout;
    bool output_seen = false;
    SetNonBlocking(out[0]);
    SetNonBlocking(err[0]);
    bool out_open = true, err_open = true;
    while (out_open || err_open) {
      Clock::time_point now = Clock::now();
      // The due time is worked out afresh whenever it seems to have come. With a delay of 5 ms and
      // 3 ms spent waiting for a processor, the signal moves to 8 ms after exec, and is checked
      // again then. If the waiting time can no longer be read, the max leaves the plain delay.
      if (now >= signal_at && !options.signal_after_output && waited_at_exec >= 0) {
        Clock::time_point due = exec_time + options.signal_delay +
                                std::chrono::nanoseconds(std::max<int64_t>(0, RunQueueWaitNs(pid) - waited_at_exec));
        if (due > now) {
          signal_at = due;
          continue;
        }
      }
      if (now >= signal_at) {
        kill(pid, options.signal);
        signalled = now;
        // Clearing the due time makes sure that the signal is sent only once.
        signal_at = Clock::time_point::max();
        continue;
      }
      if (now >= deadline) {
        // The loop ends without waiting for the output to finish; what has arrived so far stays in
        // the outcome for the failure message.
        kill(pid, SIGKILL);
        run.hung = true;
        break;
      }
      // Taking the earlier of the two keeps the wait bounded when no signal is due, as the largest
      // time point would not fit in an int of milliseconds.
      Clock::time_point wake = std::min(signal_at, deadline);
      int wait_ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count());
      if (wait_ms > 100) wait_ms = 100;
      // poll passes over a negative descriptor and reports no events for it, so a stream that has
      // ended no longer wakes the loop while the other is still open.
      pollfd p[2] = {{out_open ? out[0] : -1, POLLIN, 0}, {err_open ? err[0] : -1, POLLIN, 0}};
      if (signal_at - now < std::chrono::milliseconds(2)) {
        // Close to the moment: spin, so the signal lands when it was meant to.
        poll(p, 2, 0);
      } else {
        poll(p, 2, wait_ms);
      }
      char buf[4096];
      // Any event leads to a read, including a hang-up without data, since only the read tells
      // remaining output from the end.
      if (p[0].revents) {
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n > 0) {
          run.out.append(buf, size_t(n));
          if (!output_seen) {
            output_seen = true;
            // Runs here in the parent, once, before anything more is read, and before the delay of
            // a signal after output begins.
            if (options.after_output) options.after_output();
            if (options.signal && options.signal_after_output) signal_at = Clock::now() + options.signal_delay;
          }
        } else if (n == 0 || errno != EAGAIN) {
          // On a pseudo-terminal the end shows as a read error once the player's side is closed,
          // not as 0 bytes. Any error except "nothing there yet" therefore counts as the end.
          out_open = false;
        }
      }
      if (p[1].revents) {
        ssize_t n = read(err[0], buf, sizeof buf);
        if (n > 0)
          run.err.append(buf, size_t(n));
        else if (n == 0 || errno != EAGAIN)
          err_open = false;
      }
    }
    close(out[0]);
    close(err[0]);
    int status = 0;
    // Reaps the child, which has either closed both streams or been killed, and ends the time
    // measured from the signal.
    waitpid(pid, &status, 0);
    Clock::time_point ended = Clock::now();
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    if (signalled != Clock::time_point::max())
      run.seconds_after_signal = std::chrono::duration<double>(ended - signalled).count();
    return run;
  }

  test_support::TempDir dir_{"hardening"};
  std::string status_object_;
};

std::string Describe(const Outcome& run) {
  return "exit " + std::to_string(run.exit_code) + ", signal " + std::to_string(run.signal) +
         (run.hung ? ", hung" : "") + "\n--- out ---\n" + run.out + "\n--- err ---\n" + run.err;
}

// The notice finishes with an empty line, hence the two line breaks at the end. The length test
// comes first so that size() - 2 cannot wrap around on short output.
bool EndsWithClosingNotice(const std::string& out) {
  return out.size() > 40 && out.find("Pictavo self-running slideshows") != std::string::npos &&
         out.compare(out.size() - 2, 2, "\n\n") == 0;
}

// --- something other than a disk file where the show file should be ---

enum class Kind { Directory, Fifo, Socket, Device };

const char* Name(Kind kind) {
  switch (kind) {
    case Kind::Directory: return "a directory";
    case Kind::Fifo: return "a FIFO";
    case Kind::Socket: return "a socket";
    case Kind::Device: return "a device";
  }
  return "?";
}

// A failed assertion leaves only this helper, not the test that called it.
void MakeNonFile(Kind kind, const std::string& path) {
  switch (kind) {
    case Kind::Directory: ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; break;
    case Kind::Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path; break;
    case Kind::Socket: {
      int s = socket(AF_UNIX, SOCK_STREAM, 0);
      ASSERT_GE(s, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // The path and its terminating zero must fit into the fixed array of the address, or the
      // copy below would run past it.
      ASSERT_LT(path.size(), sizeof address.sun_path);
      std::strcpy(address.sun_path, path.c_str());
      // It is bind that creates the socket file; the socket needs no listener.
      ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
      close(s);  // the socket file stays
      break;
    }
    // A symbolic link to /dev/null stands in for a device, because creating a device node takes
    // privileges. Opening the path follows the link to the device.
    case Kind::Device: ASSERT_EQ(symlink("/dev/null", path.c_str()), 0) << path; break;
  }
}

TEST_F(PlayerHardening, AtTheStartAnythingButADiskFileIsAMissingRootFile) {
  // What the player says without any root file is what it must say for each of these.
  Outcome missing = Run({});
  ASSERT_NE(missing.out.find("Could not find root file \"SHOW.exe\""), std::string::npos) << Describe(missing);
  for (Kind kind : {Kind::Directory, Kind::Fifo, Kind::Socket, Kind::Device}) {
    MakeNonFile(kind, Path("SHOW.exe"));
    RunOptions options;
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here. A player
    // that waited would be caught by this limit.
    options.timeout = std::chrono::seconds(10);
    Outcome run = Run(options);
    EXPECT_FALSE(run.hung) << Name(kind);
    EXPECT_EQ(run.out, missing.out) << Name(kind) << ": " << Describe(run);
    EXPECT_EQ(run.exit_code, missing.exit_code) << Name(kind);
    EXPECT_EQ(run.signal, 0) << Name(kind);
    // One of the kinds is a directory, so a plain unlink would not do for all. For the link to
    // /dev/null only the link is removed.
    std::filesystem::remove_all(Path("SHOW.exe"));
  }
}

TEST_F(PlayerHardening, SwappedInDuringTheShowItIsAccessDenied) {
  for (Kind kind : {Kind::Fifo, Kind::Device}) {
    // Undisturbed, these slides would take 1.5 seconds and stop at the X option, well inside the
    // limit, so a player that missed the swap would show as a wrong exit code and not as a hang.
    WriteShow({TimedSlide(0.5), TimedSlide(0.5), TimedSlide(0.5, "X")});
    // Made beforehand under another name, so that the rename can replace the show in a single step
    // and the player never finds the name missing. The same object at the start counts as a
    // missing root file; here the expected result is error 5.
    MakeNonFile(kind, Path("swap"));
    RunOptions options;
    options.timeout = std::chrono::seconds(10);
    // The banner comes before the slide table is read: from then on every open meets the swap.
    options.after_output = [&] { ASSERT_EQ(rename(Path("swap").c_str(), Path("SHOW.exe").c_str()), 0); };
    Outcome run = Run(options);
    EXPECT_FALSE(run.hung) << Name(kind);
    EXPECT_NE(run.out.find("Runtime error 005 at "), std::string::npos) << Name(kind) << ": " << Describe(run);
    EXPECT_EQ(run.exit_code, 5) << Name(kind);
    std::filesystem::remove_all(Path("SHOW.exe"));
  }
}

// --- signals ---

TEST_F(PlayerHardening, EachStopSignalEndsTheShowItsWayAndSigquitKeepsItsDefault) {
  // The slide lasts longer than the watchdog allows, so a run that ends in time was ended by the
  // signal.
  WriteShow({TimedSlide(60)});
  struct Case {
    int signal;
    int exit_code;  // -1: killed by the signal
    bool notice;    // the closing notice, or ^C
  } cases[] = {
      {SIGTERM, 0, true},
      {SIGHUP, 0, true},
      {SIGINT, 255, false},
      {SIGQUIT, -1, false},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.signal = c.signal;
    options.signal_after_output = true;
    options.signal_delay = std::chrono::milliseconds(300);
    Outcome run = Run(options);
    const char* name = strsignal(c.signal);
    ASSERT_FALSE(run.hung) << name;
    // SIGQUIT must kill the player in the usual way, so there is no exit code or last line to
    // check.
    if (c.exit_code < 0) {
      EXPECT_EQ(run.signal, c.signal) << name << ": " << Describe(run);
      continue;
    }
    EXPECT_EQ(run.signal, 0) << name << ": " << Describe(run);
    EXPECT_EQ(run.exit_code, c.exit_code) << name << ": " << Describe(run);
    if (c.notice)
      EXPECT_TRUE(EndsWithClosingNotice(run.out)) << name << ": " << Describe(run);
    else
      EXPECT_EQ(run.out.substr(run.out.size() > 3 ? run.out.size() - 3 : 0), "^C\n") << name << ": " << Describe(run);
    // The slide still has most of its 60 seconds to go, so this shows that the player does not
    // wait for it to finish.
    EXPECT_LT(run.seconds_after_signal, 1.0) << name;
  }
}

// Before this the dynamic loader is still mapping the C and C++ libraries, and no program
// linked against them has a handler yet.
constexpr int kFirstSignalUs = 5'000;

TEST_F(PlayerHardening, SignalsFromTheFirstMomentsAfterExecAreHandled) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's run-time sets itself up for tens of milliseconds before any "
                  "code of the player runs";
#endif
  WriteShow({TimedSlide(60)});
  int killed = 0, runs = 0;
  std::string deaths;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    // Ten delays, from 5 to 50 ms in steps of 5, for each of three signals: 30 runs that cover the
    // player's start-up.
    for (int us = kFirstSignalUs; us <= 50'000; us += 5'000) {
      RunOptions options;
      options.signal = signal;
      options.signal_delay = std::chrono::microseconds(us);
      options.timeout = std::chrono::seconds(10);
      Outcome run = Run(options);
      ++runs;
      ASSERT_FALSE(run.hung) << strsignal(signal) << " at " << us << " us";
      // Deaths are collected and not reported one by one, so that the final message shows at which
      // signals and delays they happened.
      if (run.signal) {
        ++killed;
        deaths += std::string(" ") + strsignal(signal) + "@" + std::to_string(us / 1000.0) + "ms";
        continue;
      }
      EXPECT_EQ(run.exit_code, signal == SIGINT ? 255 : 0)
          << strsignal(signal) << " at " << us << " us: " << Describe(run);
    }
  }
  EXPECT_EQ(killed, 0) << killed << " of " << runs << " runs were killed by the signal:" << deaths;
}

TEST_F(PlayerHardening, UnderNohupSighupLeavesTheShowPlaying) {
  WriteShow({TimedSlide(60)});
  RunOptions options;
  options.in_child = [] {
    // An ignored signal stays ignored across exec, while a handler would be reset. The player
    // therefore starts just as it would under nohup.
    signal(SIGHUP, SIG_IGN);
    return 0;
  };
  options.signal = SIGHUP;
  options.signal_after_output = true;
  options.signal_delay = std::chrono::milliseconds(300);
  // The hang-up is ignored; the watchdog's end shows that the show went on.
  options.timeout = std::chrono::seconds(2);
  Outcome run = Run(options);
  // Here the watchdog's kill is the expected end: the hang-up comes 0.3 seconds after the first
  // output, and the show must still be playing when the two seconds are over.
  EXPECT_TRUE(run.hung) << Describe(run);
  EXPECT_FALSE(EndsWithClosingNotice(run.out)) << Describe(run);
}

// --- the status object ---

// A child in a mount namespace of its own, with a /dev/shm of one page that is already full.
int FullShmInChild() {
  // Mounting needs privileges. Another user gets them inside a new user namespace, while root only
  // needs the mount namespace.
  if (geteuid() != 0) {
    // Read before unshare, because the user id appears as a different one in the new namespace
    // until it has been mapped.
    uid_t uid = geteuid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return kSkipInChild;
    auto write_text = [](const char* path, const std::string& text) {
      int fd = open(path, O_WRONLY);
      bool ok = fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size());
      if (fd >= 0) close(fd);
      return ok;
    };
    write_text("/proc/self/setgroups", "deny");
    // Maps the user to the same number, so the player runs under the id it would have outside.
    if (!write_text("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n"))
      return kSkipInChild;
  } else if (unshare(CLONE_NEWNS) != 0) {
    return kSkipInChild;
  }
  // Makes every mount private first, so that the tmpfs below covers /dev/shm for this child only
  // and does not spread to the rest of the machine.
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return kSkipInChild;
  if (mount("tmpfs", "/dev/shm", "tmpfs", 0, "size=4k") != 0) return kSkipInChild;
  int fd = open("/dev/shm/filler", O_WRONLY | O_CREAT, 0600);
  if (fd < 0) return kSkipInChild;
  char page[4096] = {};
  // Writes until the file system refuses. The first page fills the 4k, and the file stays there,
  // so nothing is left for the status object.
  while (write(fd, page, sizeof page) > 0) {
  }
  close(fd);
  return 0;
}

TEST_F(PlayerHardening, AFullShmIsOneLineAndTheShowPlaysWithoutPublishing) {
  // The F slide brings the status byte into play, and its X option ends the show after 0.2
  // seconds.
  WriteShow({TimedSlide(0.2, "FX")});
  RunOptions options;
  options.in_child = FullShmInChild;
  Outcome run = Run(options);
  if (run.skipped) GTEST_SKIP() << "no mount namespace with a tmpfs of its own can be made here";
  EXPECT_EQ(run.signal, 0) << Describe(run);
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_TRUE(EndsWithClosingNotice(run.out)) << Describe(run);
  // Comparing the whole of standard error also proves that the message comes only once.
  EXPECT_EQ(run.err, "Pictavo: the status byte is not published: the object " + status_object_ +
                         " cannot hold its 16 bytes: No space left on device\n");
}

enum class Squat { OtherUser, WritableByOthers, ReadOnly, Symlink, Fifo };

TEST_F(PlayerHardening, ASquattedStatusObjectIsLeftAloneWithOneLine) {
  WriteShow({TimedSlide(0.2, "FX")});
  const std::string target = Path("target");
  struct Case {
    Squat squat;
    const char* what;
    const char* cause;
  } cases[] = {
      {Squat::OtherUser, "owned by another user", "belongs to user 4242"},
      {Squat::WritableByOthers, "writable by others", "may be written by other users (mode 0666)"},
      {Squat::ReadOnly, "read-only", "is read-only (mode 0444)"},
      {Squat::Symlink, "a symbolic link", "is a symbolic link"},
      {Squat::Fifo, "a FIFO", "is not a regular file"},
  };
  for (const Case& c : cases) {
    // Only root can give a file to another user.
    if (c.squat == Squat::OtherUser && geteuid() != 0) {
      std::printf("note: not root, so no object of another user can be made\n");
      continue;
    }
    const std::string path = ShmPath();
    unlink(path.c_str());
    // A pattern unlike what the player would write, so that a single changed byte shows up.
    Bytes planted(16, 0xA5);
    switch (c.squat) {
      case Squat::OtherUser:
      case Squat::WritableByOthers:
      case Squat::ReadOnly: {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, planted.data(), planted.size()), 16);
        if (c.squat == Squat::OtherUser) {
          ASSERT_EQ(fchown(fd, 4242, 4242), 0);
        }
        // Set explicitly because the umask can take bits away from the mode given to open. The
        // object of another user gets 0644, which leaves its owner as the only thing wrong with
        // it.
        fchmod(fd, c.squat == Squat::ReadOnly ? 0444 : c.squat == Squat::WritableByOthers ? 0666 : 0644);
        close(fd);
        break;
      }
      case Squat::Symlink:
        // The link leads to a real file with the same pattern, so a write that followed the link
        // would be noticed there.
        player_test::WriteFile(target, planted);
        ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
        break;
      case Squat::Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); break;
    }
    struct stat before;
    // lstat looks at the link itself; stat would describe its target.
    ASSERT_EQ(lstat(path.c_str(), &before), 0);
    Outcome run = Run({});
    EXPECT_EQ(run.exit_code, 0) << c.what << ": " << Describe(run);
    EXPECT_TRUE(EndsWithClosingNotice(run.out)) << c.what << ": " << Describe(run);
    EXPECT_EQ(run.err, "Pictavo: the status byte is not published: the object " + status_object_ + " " + c.cause + "\n")
        << c.what;
    struct stat after;
    ASSERT_EQ(lstat(path.c_str(), &after), 0) << c.what;
    EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
    EXPECT_EQ(after.st_uid, before.st_uid) << c.what;
    // The same inode number means that the object was not removed and created again under the same
    // name.
    EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
    // A FIFO holds no stored bytes to compare, and opening it for reading would wait for a writer.
    if (c.squat != Squat::Fifo) {
      std::string read_back = c.squat == Squat::Symlink ? target : path;
      Bytes bytes(16, 0);
      int fd = open(read_back.c_str(), O_RDONLY);
      ASSERT_GE(fd, 0);
      EXPECT_EQ(read(fd, bytes.data(), 16), 16);
      close(fd);
      EXPECT_EQ(bytes, planted) << c.what << ": the object was written";
    }
    unlink(path.c_str());
  }
}

TEST_F(PlayerHardening, AnObjectOfOurOwnFromAnEarlierRunIsTakenOver) {
  WriteShow({TimedSlide(0.2, "FX")});
  int fd = open(ShmPath().c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  // Four bytes is less than the 16 of the status object, and the mode is 0600. The checks below
  // expect 16 bytes and 0644, so the player has to correct both without a message.
  ASSERT_EQ(ftruncate(fd, 4), 0);  // cut short, as a run on a full /dev/shm could leave it
  close(fd);
  Outcome run = Run({});
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(run.err, "");
  struct stat st;
  ASSERT_EQ(stat(ShmPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 16);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  Bytes bytes(1, 0);
  // The player has already ended, so this also shows that the last status stays readable after the
  // show.
  fd = open(ShmPath().c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(read(fd, bytes.data(), 1), 1);
  close(fd);
  EXPECT_EQ(bytes[0], 1) << "the F slide's status byte";
}

// --- the terminal after the last line ---

TEST_F(PlayerHardening, OnATerminalTheLastLineIsFollowedByTheDefaultAttributes) {
  // A signal of 0 sends nothing, even though signal_after_output is set for every case; only the
  // Ctrl-Break case is ended from outside.
  struct Case {
    const char* what;
    std::vector<authoring::SlideEntry> slides;
    int signal;
    const char* last_line;
  } cases[] = {
      {"closing notice", {}, 0, "\n"},
      {"Ctrl-Break", {TimedSlide(60)}, SIGINT, "^C\n"},
      {"run-time error", {}, 0, ".\n"},
  };
  for (Case& c : cases) {
    if (std::string(c.what) == "run-time error") {
      // A file of 25000 zero bytes is not a complete show and stops the player with a run-time
      // error, whose report ends in a full stop.
      player_test::WriteFile(Path("SHOW.exe"), Bytes(25000, 0));
    } else {
      WriteShow(c.slides);
    }
    RunOptions options;
    options.terminal = true;
    options.signal = c.signal;
    options.signal_after_output = true;
    options.signal_delay = std::chrono::milliseconds(300);
    Outcome run = Run(options);
    ASSERT_FALSE(run.hung) << c.what;
    const std::string reset = "\x1b[0m";
    // Shorter output would make the subtraction below wrap around, so the test stops here first.
    ASSERT_GE(run.out.size(), reset.size()) << c.what;
    EXPECT_EQ(run.out.substr(run.out.size() - reset.size()), reset) << c.what << ": " << Describe(run);
    std::string before_reset = run.out.substr(0, run.out.size() - reset.size());
    // Line breaks come as CR LF on a terminal only with output processing, which is off here.
    EXPECT_EQ(before_reset.substr(before_reset.size() - std::strlen(c.last_line)), c.last_line) << c.what;
  }
}

TEST_F(PlayerHardening, IntoAPipeNoTerminalSequenceIsAdded) {
  WriteShow({});
  Outcome run = Run({});
  // Looks for the escape character anywhere in the output, so it rules out every escape sequence
  // and not just the final reset.
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << Describe(run);
}

}  // namespace
