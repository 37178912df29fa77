// pictavo play. The player reads its show as NAME.exe in its current directory, with any letter
// case. A show named exactly NAME.exe runs from its own directory; any other file name runs
// from the private directory through a link NAME.exe to the show, because a case-blind lookup
// in the show's directory could find a different file of a near name first. The show itself
// is only ever read. Signals sent to pictavo go on to the player, which ends the show as it
// would for them; the private directory goes once the player has ended.
#include "tools/play_command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include "authoring/whole_files.h"
#include "platform/window_variables.h"
#include "tools/messages.h"
#include "tools/player_template.h"

namespace fs = std::filesystem;

namespace tools {

namespace {

constexpr int kForwardedSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kExitSignalBase = 128;

volatile sig_atomic_t g_child = 0;

// A signal the terminal sent went to the player as well (it shares the foreground process
// group), so only those that another process sent to pictavo alone are passed on.
void Forward(int signal_number, siginfo_t* info, void*) {
  if (info && info->si_code == SI_KERNEL) return;
  if (g_child > 0) ::kill(pid_t(g_child), signal_number);
}

sigset_t ForwardedSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kForwardedSignals) sigaddset(&set, s);
  return set;
}

// The private directory and what was put into it, taken away in any case.
struct PrivateDirectory {
  std::string dir;
  std::vector<std::string> files;
  ~PrivateDirectory() {
    for (const std::string& f : files) ::unlink(f.c_str());
    if (!dir.empty()) ::rmdir(dir.c_str());
  }
};

std::string Errno(const std::string& what) { return "pictavo: " + what + ": " + std::strerror(errno); }

bool MakePrivateDirectory(PrivateDirectory* temp, std::ostream& err) {
  const char* base = std::getenv("TMPDIR");
  std::string path = std::string(base && *base ? base : "/tmp") + "/pictavo-play-XXXXXX";
  if (!::mkdtemp(path.data())) {  // mode 0700: the player is no one else's to run or swap
    Say(err, Errno("cannot make a temporary directory in " + fs::path(path).parent_path().string()));
    return false;
  }
  temp->dir = path;
  return true;
}

// Starts the player in dir; the exec's failure comes back through a pipe that closes on success.
pid_t StartPlayer(const std::string& player, const std::string& dir, std::ostream& err) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    Say(err, Errno("cannot start the player"));
    return -1;
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    Say(err, Errno("cannot start the player"));
    ::close(report[0]);
    ::close(report[1]);
    return -1;
  }
  if (pid == 0) {
    sigset_t set = ForwardedSet();
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    int error = 0;
    if (::chdir(dir.c_str()) != 0) {
      error = errno;
    } else {
      char* argv[] = {const_cast<char*>(player.c_str()), nullptr};
      ::execv(player.c_str(), argv);
      error = errno;
    }
    ssize_t ignored = ::write(report[1], &error, sizeof error);
    (void)ignored;
    ::_exit(127);
  }
  ::close(report[1]);
  int error = 0;
  ssize_t n;
  do n = ::read(report[0], &error, sizeof error);
  while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == sizeof error) {
    errno = error;
    Say(err, Errno("cannot start the player " + player + " in " + dir));
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

// Waits for the player to end and reaps it with the forwarded signals blocked, so that no
// signal can reach a process that has taken over its number.
int WaitForPlayer(pid_t pid) {
  siginfo_t info;
  int r;
  do r = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT);
  while (r != 0 && errno == EINTR);
  sigset_t set = ForwardedSet();
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
  g_child = 0;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return kExitSignalBase + WTERMSIG(status);
  return kExitBadInput;
}

}  // namespace

Command AddPlayCommand(CLI::App& app) {
  auto r = std::make_shared<PlayRequest>();
  CLI::App* play = app.add_subcommand("play", "Play a show file where it lies, with no player left behind");
  play->add_option("SHOW", r->show, "The show file")->required();
  play->add_flag("--fullscreen", r->fullscreen, "Open the window on the whole screen");
  play->add_option("--scale", r->scale, "Open the window at N times 320 x 240")
      ->type_name("N")
      ->check(WholeNumber())
      ->check(CLI::Range(1, kMaxWindowScale));
  AddNameOption(play, &r->name);
  AddPlayerOption(play, &r->player);
  play->footer("Ends with the player's exit code: 0 after a key or the end of the show, 255 after Ctrl+Break.");
  return {play, [r] { return RunPlay(*r, std::cerr); }, nullptr};
}

bool PlaysInItsOwnDirectory(const std::string& show_path, const std::string& name) {
  return fs::path(show_path).filename().string() == name + ".exe";
}

int RunPlay(const PlayRequest& request, std::ostream& err) {
  std::error_code ec;
  std::vector<uint8_t> bytes;
  if (!ReadShowInput(request.show, &bytes, err)) return kExitBadInput;
  std::string name, error, player_template;
  if (!StampName(request.show, request.name, &name, &error)) {
    Say(err, "pictavo: ", error);
    return kExitBadInput;
  }
  if (!FindPlayerTemplate(request.player, &player_template, &error)) {
    Say(err, "pictavo: ", error);
    return kExitBadInput;
  }
  std::vector<uint8_t> player;
  if (!StampedPlayer(player_template, name, &player, err)) return kExitBadInput;
  fs::path show = fs::canonical(request.show, ec);
  if (ec) {
    Say(err, "pictavo: ", request.show, ": ", ec.message());
    return kExitBadInput;
  }

  PrivateDirectory temp;
  if (!MakePrivateDirectory(&temp, err)) return kExitBadInput;
  std::string player_path = temp.dir + "/" + name;
  temp.files.push_back(player_path);
  if (!authoring::WriteFileAtomically(player_path, player, 0700, &error)) {
    Say(err, "pictavo: ", error);
    return kExitBadInput;
  }
  // The show's own directory as the user named it: a link called NAME.exe plays from beside itself.
  std::string run_dir = fs::absolute(request.show).parent_path().string();
  if (!PlaysInItsOwnDirectory(request.show, name)) {
    std::string link = temp.dir + "/" + name + ".exe";
    if (::symlink(show.c_str(), link.c_str()) != 0) {
      Say(err, Errno("cannot link " + link + " to the show"));
      return kExitBadInput;
    }
    temp.files.push_back(link);
    run_dir = temp.dir;
  }

  // The window options go to the window host alone, through the environment.
  if (request.fullscreen) ::setenv(kFullscreenVariable, "1", 1);
  if (request.scale > 0) ::setenv(kScaleVariable, std::to_string(request.scale).c_str(), 1);

  sigset_t set = ForwardedSet(), before;
  ::sigprocmask(SIG_BLOCK, &set, &before);
  pid_t pid = StartPlayer(player_path, run_dir, err);
  if (pid < 0) {
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    return kExitBadInput;
  }
  g_child = pid;
  struct sigaction forward {}, saved[std::size(kForwardedSignals)];
  forward.sa_sigaction = Forward;
  forward.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&forward.sa_mask);
  for (size_t i = 0; i < std::size(kForwardedSignals); ++i) ::sigaction(kForwardedSignals[i], &forward, &saved[i]);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  int code = WaitForPlayer(pid);
  // Signals that come after the player has ended find pictavo tidying up and are dropped: the
  // player's exit code is the answer.
  for (size_t i = 0; i < std::size(kForwardedSignals); ++i) ::sigaction(kForwardedSignals[i], &saved[i], nullptr);
  return code;
}

}  // namespace tools
