// Each file of the platform resets its own state; the order is the PC's: memory, then the
// core, then the BIOS and the devices that live in that memory, then the run-time.
#include "platform/power_on.h"

#include "platform/bios_key_buffer.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/pc_memory.h"
#include "platform/random.h"
#include "platform/screen_changes.h"
#include "platform/vga.h"

void MachinePowerOn(const HostClock* clock, const HostPresenter* presenter, int32_t start_ticks) {
  MemoryReset();
  MachineReset(clock, presenter, start_ticks);
  KeyBufferReset();
  VgaReset();
  ScreenChangesReset();
  HeapReset(kHeapDefaultBytes);
  FilesReset();
  KeyboardReset();
  RandomReset();
  ConsoleReset();
}
