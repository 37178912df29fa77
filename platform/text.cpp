// Searching length-prefixed texts; the player looks for option letters with it.
#include "platform/text.h"

int TextPos(uint8_t c, const uint8_t* text) {
  for (int i = 1; i <= text[0]; ++i)
    if (text[i] == c) return i;
  return 0;
}
