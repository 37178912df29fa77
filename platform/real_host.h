// The real machine for users: the monotonic clock, an SDL2 window that appears at the switch to
// the 256-colour mode, keys from the keyboard, signals, and the status byte published for other
// programs. The player's executable powers it on before the player starts.
#pragma once

// show_name goes into the window title after "Pictavo".
void RealHostPowerOn(const char* show_name);
