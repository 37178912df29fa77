// pictavo extract: writes every slide of a show as an indexed PNG, and the manifest show.toml
// that pictavo make rebuilds the show from.
#pragma once
#include <ostream>
#include <string>

#include "tools/commands.h"

namespace tools {

Command AddExtractCommand(CLI::App& app);
int RunExtract(const std::string& show, const std::string& dir, bool force, std::ostream& out, std::ostream& err);

}  // namespace tools
