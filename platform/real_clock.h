// The real clock: machine time is the monotonic clock since power-on; waits sleep.
#pragma once
#include <cstdint>

#include "platform/machine.h"

const HostClock* RealClock();
// Ticks since local midnight now, as the BIOS would hold them.
int32_t LocalTimeOfDayTicks();
