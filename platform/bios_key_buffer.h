// The BIOS key buffer: 16 word slots in the BIOS data area between a head and a tail pointer,
// one of which always stays free, as on the PC. A key word holds the scan code in its high
// byte and the ASCII code in its low byte.
#pragma once
#include <cstdint>

// Esc, the key a host pushes for a stop request from outside: the show ends as after any key.
constexpr uint16_t kKeyWordEscape = 0x011B;

bool KeyBufferPush(uint16_t key_word);  // false when the buffer is full and the key is dropped
bool KeyBufferPeek(uint16_t* key_word);
bool KeyBufferPop(uint16_t* key_word);
bool KeyBufferWaiting();
// Drops every waiting key.
void KeyBufferClear();
// Power-on: head and tail at the first slot.
void KeyBufferReset();
