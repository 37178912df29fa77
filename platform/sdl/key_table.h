// The one table from SDL scancodes to BIOS key words: the set-1 scan code in the high byte and
// the ASCII code in the low byte, US layout, with the Shift, Ctrl and Alt variants as the BIOS
// keyboard interrupt stores them; extended keys carry ASCII 0.
#pragma once
#include <cstdint>

#include <SDL_scancode.h>

struct KeyModifiers {
  bool shift;
  bool ctrl;
  bool alt;
  bool caps_lock;
  bool num_lock;
};

// The key word of a key pressed with the modifiers held, or 0 when the BIOS stores nothing
// for it (a modifier alone, Pause, Print Screen, a key the PC keyboard does not have).
uint16_t BiosKeyWord(SDL_Scancode scancode, KeyModifiers modifiers);
