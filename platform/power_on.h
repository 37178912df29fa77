// The power-on of the whole stand-in PC: every platform file's state put back as a PC starts,
// in one place, so that no host or test can leave a piece of an earlier run behind.
#pragma once
#include <cstdint>

#include "platform/machine.h"

// Memory cleared, the machine core on clock and presenter with the tick count at start_ticks
// (ticks since midnight), an empty key buffer, text mode 03h with the default DAC, the whole
// heap free, no I/O status, no half-read key, random seed 0, light grey text, and no picture
// taken yet, so the first one is whole.
void MachinePowerOn(const HostClock* clock, const HostPresenter* presenter, int32_t start_ticks);
