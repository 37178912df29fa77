// From browser key codes (KeyboardEvent.code, the key's place on a US keyboard whatever the
// layout) to BIOS key words, through the PC's key at the same place (platform/pc_keys.h).
#pragma once
#include <cstdint>

#include "platform/pc_keys.h"

using BrowserKeyModifiers = KeyModifiers;

// The key word of a key pressed with the modifiers held, or 0 when the BIOS stores nothing for
// it (a modifier alone, Pause, Print Screen, a key the PC keyboard does not have).
uint16_t BiosKeyWordForCode(const char* code, BrowserKeyModifiers modifiers);
