// The run-time's keyboard: the key test and the key read over the BIOS key buffer.
#pragma once
#include <cstdint>

// True while a key, or the second half of an extended key, waits; consumes nothing. When
// nothing waits, the machine idles until its next event (a tick, a retrace or a key), so a
// program that polls the keyboard never burns a core.
bool KeyPressed();
// Waits for a key and returns its character; an extended key gives 0, then its scan code at the
// next call. Ctrl-Break is the break stop.
uint8_t ReadKey();
// Forgets a half-read extended key (power-on of the run-time).
void KeyboardReset();
// ASCII upper case: only a..z change.
uint8_t UpCase(uint8_t c);
