// From SDL scancodes to BIOS key words, through the PC's key at the same place
// (platform/pc_keys.h).
#pragma once
#include <cstdint>

#include <SDL_scancode.h>

#include "platform/pc_keys.h"

// The key word of a key pressed with the modifiers held, or 0 when the BIOS stores nothing
// for it (a modifier alone, Pause, Print Screen, a key the PC keyboard does not have).
uint16_t BiosKeyWord(SDL_Scancode scancode, KeyModifiers modifiers);
