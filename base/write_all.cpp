// The loop around write(2).
#include "base/write_all.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace base {

// Both overloads below end in this loop; a size of 0 succeeds without calling write.
bool WriteAll(int fd, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t w = ::write(fd, at, size);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return false;
    // Zero bytes taken sets no errno, and retrying might never end.
    if (w == 0) {
      errno = EIO;
      return false;
    }
    // If 3 of 8 bytes were taken, the next write starts at the fourth with 5 left.
    at += w;
    size -= size_t(w);
  }
  return true;
}

bool WriteAll(int fd, const char* text) { return WriteAll(fd, text, std::strlen(text)); }

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) { return WriteAll(fd, bytes.data(), bytes.size()); }

}  // namespace base
