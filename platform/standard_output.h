// The host's standard output, written through write(2) so that a failure is seen at the call
// that made it. The console builds its checked output on it; the error report uses it bare.
#pragma once
#include <cstddef>

// Writes all n bytes, again after an interruption by a signal; false when the host refuses.
bool StdoutWrite(const char* text, size_t n);
// The text without any check, for the error report itself.
void StdoutWriteRaw(const char* text);
// At the end of the program, after its last line: a terminal gets its default attributes back
// rather than keeping the console's colours; nothing goes into a file or pipe.
void StdoutRestoreTerminal();
