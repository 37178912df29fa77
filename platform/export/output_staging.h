// Outputs are written under a temporary name beside their final one and renamed into place when
// complete, so a reader never sees half a file and a failed export leaves nothing.
#pragma once
#include <string>

namespace exporter {

// Refuses an output that exists, unless replace; a directory in the way is always refused.
bool CheckOutputFree(const std::string& path, bool replace, std::string* error);

class StagedFile {
 public:
  StagedFile() = default;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile();
  // Creates an empty temporary file beside final_path.
  bool Create(const std::string& final_path, std::string* error);
  const std::string& temp_path() const { return temp_; }
  // Gives the file the usual mode for new files and renames it to its final name.
  bool Commit(std::string* error);

 private:
  std::string final_, temp_;
};

// The mode a new file gets under the process's umask.
int NewFileMode();

}  // namespace exporter
