// pictavo web: a page that plays a show in the browser, or the page that plays any show file
// dropped on it, written into a directory with the WebAssembly player's .js and .wasm.
#pragma once
#include <optional>
#include <ostream>
#include <string>

#include "tools/commands.h"

namespace tools {

struct WebRequest {
  std::string show;
  bool open = false;  // the drop page instead of one show's page
  std::string dir;
  std::optional<std::string> name;  // as for stamp
  std::string web_player;
  bool force = false;
};

Command AddWebCommand(CLI::App& app);
int RunWeb(const WebRequest& request, std::ostream& out, std::ostream& err);

}  // namespace tools
