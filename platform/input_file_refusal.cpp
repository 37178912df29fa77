// One wording for each kind of refusal, whichever program reads the file.
#include "platform/input_file_refusal.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

std::string MissingFileText(const std::string& path, int errno_value) {
  // The error arrives as a value, so a later call that changes errno cannot alter the message;
  // EACCES, for one, falls through to strerror.
  if (errno_value == ENOENT) return path + ": no such file";
  return path + ": " + std::strerror(errno_value);
}

std::string NotRegularFileText(const std::string& path, mode_t mode) {
  // The mode's type bits match at most one test, so their order is free. A regular file would end
  // up as "a special file": callers must rule out S_ISREG first.
  const char* kind = S_ISDIR(mode)    ? "a directory"
                     : S_ISFIFO(mode) ? "a FIFO"
                     : S_ISSOCK(mode) ? "a socket"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                                      : "a special file";
  return path + ": not a regular file but " + std::string(kind) + "; only a regular file can be read";
}
