// Whole writes to descriptor 1.
#include "platform/standard_output.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

bool StdoutWrite(const char* text, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(STDOUT_FILENO, text, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text += w;
    n -= size_t(w);
  }
  return true;
}

void StdoutWriteRaw(const char* text) { StdoutWrite(text, std::strlen(text)); }

void StdoutRestoreTerminal() {
  if (::isatty(STDOUT_FILENO) == 1) StdoutWrite("\x1b[0m", 4);
}
