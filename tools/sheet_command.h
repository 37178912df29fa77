// pictavo sheet: draws a contact sheet of a show's slides into a PNG.
#pragma once
#include <ostream>
#include <string>

#include "tools/commands.h"

namespace tools {

Command AddSheetCommand(CLI::App& app);
int RunSheet(const std::string& show, const std::string& png, bool force, std::ostream& out, std::ostream& err);

}  // namespace tools
