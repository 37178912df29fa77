// pictavo play. The player reads its show as NAME.exe in its current directory, with any letter
// case. A show named exactly NAME.exe runs from its own directory; any other file name runs
// from the private directory through a link NAME.exe to the show, because a case-blind lookup
// in the show's directory could find a different file of a near name first. The show itself
// is only ever read. Signals sent to pictavo go on to the player, which ends the show as it
// would for them; the private directory goes once the player has ended, and one left by a
// pictavo that was killed outright goes with the next play.
#include "tools/play_command.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include "authoring/whole_files.h"
#include "base/child_process.h"
#include "base/private_directory.h"
#include "base/write_all.h"
#include "platform/window_variables.h"
#include "tools/commands.h"
#include "tools/messages.h"
#include "tools/player_template.h"

namespace fs = std::filesystem;

namespace tools {

using namespace authoring;

namespace {

constexpr char kPrivatePrefix[] = "pictavo-play";

// The directory a mount starts at: the highest one above path on the same device.
std::string MountPointOf(const std::string& path) {
  fs::path at = fs::absolute(path);
  struct stat here;
  if (::stat(at.c_str(), &here) != 0) return path;
  for (fs::path up = at.parent_path(); up != at; at = up, up = at.parent_path()) {
    struct stat above;
    if (::stat(up.c_str(), &above) != 0 || above.st_dev != here.st_dev) break;
  }
  return at.string();
}

bool MountedNoexec(const std::string& path) {
  struct statvfs vfs;
  return ::statvfs(path.c_str(), &vfs) == 0 && (vfs.f_flag & ST_NOEXEC) != 0;
}

// A temporary directory on a file system mounted noexec (a common hardening) holds the player
// but cannot run it: the same bytes then run from memory, under the same name.
bool StartFromMemory(base::ChildProcess* child, base::ChildCommand command, const std::vector<uint8_t>& player,
                     const std::string& dir, std::ostream& err) {
  std::string error;
  int fd = ::memfd_create("pictavo-player", MFD_CLOEXEC);
  if (fd >= 0 && base::WriteAll(fd, player)) {
    command.program_fd = fd;
    bool started = child->Start(command, &error);
    ::close(fd);
    if (started) return true;
  } else {
    error = std::string("cannot hold the player in memory: ") + std::strerror(errno);
    if (fd >= 0) ::close(fd);
  }
  Say(err, "pictavo: cannot run the player: ", dir, " is on ", MountPointOf(dir), ", mounted noexec, and ", error,
      "; set TMPDIR to a directory that allows programs");
  return false;
}

bool StartPlayer(base::ChildProcess* child, const base::ChildCommand& command, const std::vector<uint8_t>& player,
                 const std::string& dir, std::ostream& err) {
  std::string error;
  if (child->Start(command, &error)) return true;
  if (errno == EACCES && MountedNoexec(dir)) return StartFromMemory(child, command, player, dir, err);
  Say(err, "pictavo: ", error);
  return false;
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
  bool in_archive = false;
  if (!ReadShowInput(request.show, &bytes, err, &in_archive)) return kExitBadInput;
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
  fs::path show = in_archive ? fs::path() : fs::canonical(request.show, ec);
  if (ec) {
    Say(err, "pictavo: ", request.show, ": ", ec.message());
    return kExitBadInput;
  }

  base::PrivateDirectory temp;
  if (!temp.Make(base::TemporaryRoot(), kPrivatePrefix, &error)) {
    Say(err, "pictavo: ", error);
    return kExitBadInput;
  }
  std::string player_path = temp.Holds(name);
  if (!authoring::WriteFileAtomically(player_path, player, 0700, &error)) {
    Say(err, "pictavo: ", error);
    return kExitBadInput;
  }
  // The show's own directory as the user named it: a link called NAME.exe plays from beside itself.
  std::string run_dir = in_archive ? temp.path() : fs::absolute(request.show).parent_path().string();
  if (in_archive) {
    // The player reads its show as a file: the member alone is written out, beside the player.
    if (!authoring::WriteFileAtomically(temp.Holds(name + ".exe"), bytes, 0600, &error)) {
      Say(err, "pictavo: ", error);
      return kExitBadInput;
    }
  } else if (!PlaysInItsOwnDirectory(request.show, name)) {
    std::string link = temp.Holds(name + ".exe");
    if (::symlink(show.c_str(), link.c_str()) != 0) {
      Say(err, "pictavo: cannot link ", link, " to the show: ", std::strerror(errno));
      return kExitBadInput;
    }
    run_dir = temp.path();
  }

  // The window options go to the window host alone, through the environment.
  if (request.fullscreen) ::setenv(kFullscreenVariable, "1", 1);
  if (request.scale > 0) ::setenv(kScaleVariable, std::to_string(request.scale).c_str(), 1);

  // Stops sent to pictavo go on to the player, whose exit is the answer; the player ends when
  // pictavo does, however pictavo ends.
  base::ChildProcess child;
  base::ChildCommand command;
  command.program = player_path;
  command.argv = {player_path};
  command.directory = run_dir;
  if (!StartPlayer(&child, command, player, temp.path(), err)) return kExitBadInput;
  return child.Wait().ShellCode();
}

}  // namespace tools
