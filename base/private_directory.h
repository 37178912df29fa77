// A directory of the program's own (mode 0700) for the files of one piece of work, taken away
// with them when the work ends, fails or is stopped. Its name holds the owner's process number,
// so that one left behind by a program killed outright is known and removed by the next.
#pragma once
#include <string>
#include <vector>

#include "base/stops.h"

namespace base {

// $TMPDIR, else /tmp.
std::string TemporaryRoot();

class PrivateDirectory {
 public:
  PrivateDirectory() = default;
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;
  ~PrivateDirectory() { Remove(); }

  // Makes PARENT/PREFIX-PID-XXXXXX, after removing those of the same prefix whose owner is gone.
  bool Make(const std::string& parent, const std::string& prefix, std::string* error);
  const std::string& path() const { return path_; }
  // The path of a file that the directory will hold; it goes with the directory.
  std::string Holds(const std::string& name);
  // Removes the files named by Holds and the directory; one that holds anything else stays.
  void Remove();
  // The directory is no longer this one's to remove (it has been put in place under another
  // name, say): its path is returned and forgotten, and a stop leaves it alone.
  std::string Release();

 private:
  std::string path_;
  std::vector<std::string> files_;
  RemovedOnStop on_stop_;
};

// Removes PARENT/PREFIX-PID-XXXXXX directories of this user whose process PID no longer runs,
// with the files and links directly inside them; anything else is left alone.
void RemoveAbandonedDirectories(const std::string& parent, const std::string& prefix);

}  // namespace base
