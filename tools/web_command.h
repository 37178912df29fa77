// pictavo web: pages that play shows in the browser (tools/web_site).
#pragma once
#include "tools/commands.h"

namespace tools {

Command AddWebCommand(CLI::App& app);

}  // namespace tools
