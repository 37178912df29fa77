// pictavo studio: makes and edits a show in the browser (tools/studio/).
#pragma once
#include "tools/commands.h"

namespace tools {

Command AddStudioCommand(CLI::App& app);

// The directory of the studio's page: $PICTAVO_STUDIO_PAGE, else beside this program (studio/
// in the build tree), else ../share/pictavo/studio.
bool FindStudioPage(std::string* dir, std::string* error);

}  // namespace tools
