// The keyboard as the player reads it: a test that never waits, and a read that waits for a key
// and hands an extended key over in two reads, a zero and then its scan code.
#include "platform/keyboard.h"

#include <limits>

#include "platform/bios_key_buffer.h"
#include "platform/machine.h"
#include "platform/run_error.h"

namespace {
int g_pending_scan = -1;
}

bool KeyPressed() {
  MachineSync();
  uint16_t word;
  if (g_pending_scan >= 0 || KeyBufferPeek(&word)) return true;
  MachineIdle();
  return false;
}

uint8_t ReadKey() {
  if (g_pending_scan >= 0) {
    uint8_t scan = uint8_t(g_pending_scan);
    g_pending_scan = -1;
    return scan;
  }
  uint16_t word;
  while (!KeyBufferPop(&word)) MachineWaitUntil(std::numeric_limits<int64_t>::max(), true);
  if (word == 0 && MachineBreakPending()) BreakStop();
  uint8_t ascii = uint8_t(word);
  // Grey keys of the enhanced keyboard carry E0h; the plain read reports them as extended.
  if (ascii == 0 || (ascii == 0xE0 && (word >> 8) != 0)) {
    g_pending_scan = word >> 8;
    return 0;
  }
  return ascii;
}

void KeyboardReset() { g_pending_scan = -1; }

uint8_t UpCase(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 32) : c; }
