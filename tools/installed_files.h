// Finding a program or a folder that comes with pictavo: named by the user, else in an
// environment variable, else in one of the places a build tree or an installed tree keeps it.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tools {

struct InstalledFile {
  std::string given;                          // from the command line; empty when not given
  std::string option;                         // the option that gives it, e.g. "--player"; empty when none
  const char* variable;                       // the environment variable that names it, e.g. "PICTAVO_PLAYER"
  std::string absent;                         // said of a named path that does not hold it, e.g. "no player there"
  std::string absent_detail;                  // what it needs, said inside the parentheses; empty when nothing
  std::vector<std::filesystem::path> beside;  // relative to this program's own directory; empty is that directory
  std::function<bool(const std::filesystem::path&)> usable;
  std::string not_found;  // the whole message when no place holds it
};

// The given path, else the variable's, else the first usable place beside this program. A path
// the user named is taken or refused as it stands, so a wrong one is never passed over silently.
bool FindInstalled(const InstalledFile& wanted, std::string* path, std::string* error);

}  // namespace tools
