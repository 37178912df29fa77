// The desktop host: the monotonic clock, an SDL2 window that appears at the switch to the
// 256-colour mode, keys from the keyboard, signals, and the status byte published for other
// programs. Its HostPowerOn puts "Pictavo" and the show's name in the window title.
#pragma once

#include "platform/host_power_on.h"
