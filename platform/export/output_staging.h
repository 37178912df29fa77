// Outputs are written under a temporary name beside their final one and renamed into place when
// complete (base/staged_file.h), so a reader never sees half a file and a failed or stopped
// export leaves nothing; here the export's own refusal of an output in the way.
#pragma once
#include <string>

#include "base/staged_file.h"

namespace exporter {

using base::StagedFile;

// Refuses an output that exists, unless replace; a directory in the way is always refused.
bool CheckOutputFree(const std::string& path, bool replace, std::string* error);

}  // namespace exporter
