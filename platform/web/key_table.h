// The one table from browser key codes (KeyboardEvent.code, the key's place on a US keyboard
// whatever the layout) to BIOS key words: the set-1 scan code in the high byte and the ASCII code
// in the low byte, with the Shift, Ctrl and Alt variants as the BIOS keyboard interrupt stores
// them, by the same rules as the window's table; extended keys carry ASCII 0.
#pragma once
#include <cstdint>

struct BrowserKeyModifiers {
  bool shift;
  bool ctrl;
  bool alt;
  bool caps_lock;
  bool num_lock;
};

// The key word of a key pressed with the modifiers held, or 0 when the BIOS stores nothing for
// it (a modifier alone, Pause, Print Screen, a key the PC keyboard does not have).
uint16_t BiosKeyWordForCode(const char* code, BrowserKeyModifiers modifiers);
