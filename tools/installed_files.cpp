// The one search order for pictavo's companion files: the user's choice first, then the places
// a build tree and an installed tree put them, found from this program's own path.
#include "tools/installed_files.h"

#include <cstdlib>

namespace fs = std::filesystem;

namespace tools {

bool FindInstalled(const InstalledFile& wanted, std::string* path, std::string* error) {
  const char* env = std::getenv(wanted.variable);
  bool from_option = !wanted.given.empty();
  if (from_option || (env && *env)) {
    std::string chosen = from_option ? wanted.given : std::string(env);
    if (!wanted.usable(chosen)) {
      std::string detail = wanted.absent_detail.empty() ? "" : wanted.absent_detail + "; ";
      *error = chosen + ": " + wanted.absent + " (" + detail + "given " +
               (from_option ? "with " + wanted.option : std::string("in ") + wanted.variable) + ")";
      return false;
    }
    *path = chosen;
    return true;
  }
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path here = self.parent_path();
    for (const fs::path& place : wanted.beside)
      if (fs::path candidate = place.empty() ? here : here / place; wanted.usable(candidate)) {
        *path = candidate.lexically_normal().string();
        return true;
      }
  }
  *error = wanted.not_found;
  return false;
}

}  // namespace tools
