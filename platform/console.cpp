// Console output through write(2), so a failure is seen at the call that made it.
#include "platform/console.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/machine.h"
#include "platform/pc_memory.h"
#include "platform/run_error.h"
#include "platform/standard_output.h"
#include "platform/vga.h"

namespace {

uint8_t g_attribute = 0x07;

bool IsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

// CGA colour numbers to ANSI colour numbers (blue and red swap places).
int AnsiColour(int cga) {
  static const int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return map[cga & 7];
}

void EmitAttribute() {
  if (!IsTerminal()) return;
  char seq[32];
  int fg = g_attribute & 0x0F;
  int bg = (g_attribute >> 4) & 0x07;
  std::snprintf(seq, sizeof seq, "\x1b[0;%d;%dm", (fg & 8 ? 90 : 30) + AnsiColour(fg), 40 + AnsiColour(bg));
  StdoutWrite(seq, std::strlen(seq));
}

[[gnu::noinline]] void CheckedWrite(const char* text, size_t n, const void* place) {
  if (!StdoutWrite(text, n)) RunErrorAt(kErrorWriteFault, place);
  MachineSync();
  if (MachineBreakPending()) BreakStop();
}

}  // namespace

void ConsoleStartup() {
  // A write to a closed pipe is a failed write, reported as such, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  uint8_t mode = BiosVideoMode();
  if (mode > 3 && mode != 7) BiosSetVideoMode(kBiosModeText80x25);
  g_attribute = FarBytes(MakeFar(kTextSegment, 1))[0] & 0x7F;
}

[[gnu::noinline]] void ConsoleWriteLine(const char* text) {
  const void* place = PICTAVO_CALLER();
  CheckedWrite(text, std::strlen(text), place);
  CheckedWrite("\n", 1, place);
}

void ConsoleClear() {
  if (IsTerminal()) {
    EmitAttribute();
    StdoutWrite("\x1b[2J\x1b[H", 7);
  }
}

void ConsoleTextColor(uint8_t colour) {
  g_attribute = uint8_t((g_attribute & 0x70) | colour);
  EmitAttribute();
}

uint8_t ConsoleTextAttribute() { return g_attribute; }

void ConsoleReset() { g_attribute = 0x07; }
