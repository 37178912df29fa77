// Whole writes to descriptor 1.
#include "platform/standard_output.h"

#include <cstring>
#include <unistd.h>

#include "base/write_all.h"

// Every write here goes through this function; the other two drop its result.
bool StdoutWrite(const char* text, size_t n) { return base::WriteAll(STDOUT_FILENO, text, n); }

void StdoutWriteRaw(const char* text) { StdoutWrite(text, std::strlen(text)); }

void StdoutRestoreTerminal() {
  // Four bytes: ESC, [, 0 and m.
  if (::isatty(STDOUT_FILENO) == 1) StdoutWrite("\x1b[0m", 4);
}
