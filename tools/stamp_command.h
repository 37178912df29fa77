// pictavo stamp: makes a native player for a show file that exists already.
#pragma once
#include <optional>
#include <ostream>
#include <string>

#include "tools/commands.h"

namespace tools {

Command AddStampCommand(CLI::App& app);
// output: the player to write, or a directory for it; none: beside the show.
int RunStamp(const std::string& show, const std::optional<std::string>& output, const std::optional<std::string>& name,
             const std::string& player, bool force, std::ostream& out, std::ostream& err);

}  // namespace tools
