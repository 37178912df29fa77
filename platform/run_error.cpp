// Every way the program ends goes through Halt, so the host learns the exit code and the
// terminal is put back; a run-time error report names its place as an offset into the
// executable, which addr2line turns into a source line.
#include "platform/run_error.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "platform/bios_key_buffer.h"
#include "platform/machine.h"
#include "platform/standard_output.h"

extern "C" char __executable_start;

void Halt(int exit_code) {
  const HostPresenter* p = MachinePresenter();
  if (p && p->program_end) p->program_end(exit_code);
  std::fflush(stdout);
  StdoutRestoreTerminal();
  std::exit(exit_code);
}

void FormatRunErrorReport(int error, const void* place, char* out, int out_size) {
  uintptr_t offset = uintptr_t(place) - uintptr_t(&__executable_start);
  std::snprintf(out, size_t(out_size), "Runtime error %03d at %04X:%04X.", error, unsigned(offset >> 16) & 0xFFFF,
                unsigned(offset) & 0xFFFF);
}

[[gnu::noinline]] void RunErrorAt(int error, const void* place) {
  char line[64];
  FormatRunErrorReport(error, place, line, sizeof line);
  StdoutWriteRaw(line);
  StdoutWriteRaw("\n");
  Halt(error);
}

[[gnu::noinline]] void RunError(int error) { RunErrorAt(error, PICTAVO_CALLER()); }

[[gnu::noinline]] void BreakStop() {
  KeyBufferClear();
  MachineClearBreak();
  StdoutWriteRaw("^C\n");
  Halt(kExitBreak);
}

[[gnu::noinline]] void RangeCheck(int32_t value, int32_t lo, int32_t hi) {
  if (value < lo || value > hi) RunErrorAt(kErrorRange, PICTAVO_CALLER());
}
