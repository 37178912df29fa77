// Length-prefixed texts as the run-time keeps them: a length byte, then the characters.
#pragma once
#include <cstdint>

// Position (from 1) of the first c among the text's characters, 0 when absent.
int TextPos(uint8_t c, const uint8_t* text);
// The text as a NUL-terminated string into out (out_size bytes, at least 1).
void TextToCString(const uint8_t* text, char* out, int out_size);
