// An output written under a temporary name beside its final one and renamed into place when it
// is complete, so that a reader never sees half a file and failed or stopped work leaves
// nothing. Without replace, the output is put in place only if nothing is at its name at that
// moment: of two programs writing one new output, the second is refused. The file is written
// through the descriptor it was created with, never opened again by name: a stop that removes
// the name while another thread writes must not see that thread create it anew.
#pragma once
#include <string>

#include "base/stops.h"

namespace base {

class StagedFile {
 public:
  StagedFile() = default;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile() { Discard(); }

  // Creates an empty temporary file beside final_path (mode 0600 while it is written).
  bool Create(const std::string& final_path, bool replace, std::string* error);
  const std::string& temp_path() const { return temp_; }
  // The temporary file, open for reading and writing until Commit or Discard.
  int fd() const { return fd_; }
  const std::string& final_path() const { return final_; }
  // Gives the file mode (-1: the mode of a new file under the umask) and renames it into place.
  bool Commit(std::string* error, int mode = -1);
  // Removes the temporary file, if it is still there.
  void Discard();

 private:
  void CloseFile();

  std::string final_, temp_;
  int fd_ = -1;
  bool replace_ = false;
  RemovedOnStop on_stop_;
};

// Renames from to to. Without replace, only where nothing is at to at that moment; where the
// file system cannot say so atomically, by a hard link and an unlink. error names to.
bool PutInPlace(const std::string& from, const std::string& to, bool replace, std::string* error);

// The mode a new file gets under the process's umask.
int NewFileMode();

}  // namespace base
