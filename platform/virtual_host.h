// The virtual host: a simulated clock that moves only when the program spins, polls or waits,
// so that a run is the same every time. Tests and exports run the machine on it.
#pragma once
#include <cstdint>

#include "platform/power_on.h"

const HostClock* VirtualClock();
// Machine time of the simulated clock, and a jump forward (never back) for tests.
int64_t VirtualClockNow();
void VirtualClockSet(int64_t t);

// Powers the machine on over the simulated clock, starting at machine time 0 with the tick
// count at start_ticks. presenter may be null.
void VirtualHostPowerOn(const HostPresenter* presenter, int32_t start_ticks);
