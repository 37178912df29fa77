// pictavo demo: writes the demo show GALVORN.exe and its player GALVORN into a directory.
#pragma once
#include <ostream>
#include <string>

#include "tools/commands.h"

namespace tools {

Command AddDemoCommand(CLI::App& app);
int RunDemo(const std::string& dir, const std::string& player, bool force, std::ostream& out, std::ostream& err);

}  // namespace tools
