// The option test, the same for the running player and for pictavo's listing of a show.
#include "player/slide_record.h"

#include <cstring>

#include "platform/text.h"

bool SlideHasOption(const SlideRecord& slide, char letter) {
  uint8_t text[sizeof slide.Options];
  std::memcpy(text, slide.Options, sizeof text);
  if (text[0] > kOptionsCapacity) text[0] = kOptionsCapacity;
  return TextPos(uint8_t(letter), text) != 0;
}
