// pictavo play: plays a show file where it lies, through a player stamped for it in a private
// temporary directory that is removed again when the player ends.
#pragma once
#include <optional>
#include <ostream>
#include <string>

#include "tools/commands.h"

namespace tools {

struct PlayRequest {
  std::string show;
  std::optional<std::string> name;  // default: the show's name field, else its file name
  std::string player;               // the template; empty: found as for stamping
  bool fullscreen = false;
  int scale = 0;  // 0: the window's default size
};

Command AddPlayCommand(CLI::App& app);

// The player's exit code (128 + the signal's number when a signal ended it), or 1 when the
// player could not be made or started.
int RunPlay(const PlayRequest& request, std::ostream& err);

// Where the player runs and whether it needs a link NAME.exe to the show there: only a show
// whose file name is exactly NAME.exe is played from its own directory.
bool PlaysInItsOwnDirectory(const std::string& show_path, const std::string& name);

}  // namespace tools
