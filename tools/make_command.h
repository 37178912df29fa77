// pictavo make: builds a show file and its player from a TOML manifest and its pictures.
#pragma once
#include <ostream>
#include <string>

#include "tools/commands.h"

namespace tools {

Command AddMakeCommand(CLI::App& app);
int RunMake(const std::string& manifest, const std::string& dir, const std::string& player, bool force,
            std::ostream& out, std::ostream& err);

}  // namespace tools
