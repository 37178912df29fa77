// The export's check of the output before any work starts; the rename at the end refuses
// again if another program has put a file there meanwhile.
#include "platform/export/output_staging.h"

#include <sys/stat.h>

namespace exporter {

bool CheckOutputFree(const std::string& path, bool replace, std::string* error) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return true;
  if (S_ISDIR(st.st_mode)) {
    *error = path + ": is a directory; choose another output";
    return false;
  }
  if (!replace) {
    *error = path + ": exists already; give --force to replace it";
    return false;
  }
  return true;
}

}  // namespace exporter
