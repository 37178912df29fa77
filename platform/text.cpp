// Text helpers.
#include "platform/text.h"

int TextPos(uint8_t c, const uint8_t* text) {
  for (int i = 1; i <= text[0]; ++i)
    if (text[i] == c) return i;
  return 0;
}

void TextToCString(const uint8_t* text, char* out, int out_size) {
  int n = text[0];
  if (n > out_size - 1) n = out_size - 1;
  for (int i = 0; i < n; ++i) out[i] = char(text[1 + i]);
  out[n] = '\0';
}
