// pictavo info: lists the slides of a show and what would stop the player.
#pragma once
#include <ostream>
#include <string>

#include "tools/commands.h"

namespace tools {

Command AddInfoCommand(CLI::App& app);
// check: exit code 1 when anything would stop the player.
int RunInfo(const std::string& show, bool json, bool check, std::ostream& out, std::ostream& err);

}  // namespace tools
