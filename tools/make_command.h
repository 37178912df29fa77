// pictavo make: builds a show file and its player from a TOML manifest and its pictures.
#pragma once
#include <ostream>
#include <string>

#include "tools/commands.h"

namespace tools {

Command AddMakeCommand(CLI::App& app);
// threads: how many pictures are decoded and quantised at once (0: one per core).
int RunMake(const std::string& manifest, const std::string& dir, const std::string& player, bool force,
            std::ostream& out, std::ostream& err, unsigned threads = 0);

}  // namespace tools
