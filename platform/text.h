// Length-prefixed texts as the run-time keeps them: a length byte, then the characters.
#pragma once
#include <cstdint>

// Position (from 1) of the first c among the text's characters, 0 when absent.
int TextPos(uint8_t c, const uint8_t* text);
