// Screen modes: the selector table and the BIOS mode call behind it, and the globals that tell
// the rest of the display which screen is up and where its frame lies.
#include "display/screen_mode.h"

#include "display/palette.h"
#include "platform/console.h"
#include "platform/run_error.h"
#include "platform/vga.h"

uint8_t ScreenMode = kSelectorText;
FarPointer ScreenPointer = MakeFar(kTextSegment, 0);

namespace {
// BIOS mode numbers of selectors 0..5, bit 7 clear so that the BIOS clears video memory.
constexpr uint8_t kBiosModeOfSelector[6] = {0x04, 0x0D, 0x10, 0x12, kBiosMode256Colour, kBiosModeText80x25};
}  // namespace

void SetScreenMode(uint8_t selector) {
  RangeCheck(selector, 0, 5);
  BiosSetVideoMode(kBiosModeOfSelector[selector]);
  if (selector == kSelectorGraphics) ScreenPointer = MakeFar(kGraphicsSegment, 0);
  if (selector == kSelectorText) ScreenPointer = MakeFar(kTextSegment, 0);
  ScreenMode = selector;
  if (selector == kSelectorText) {
    RestoreStartupPalette();
    ConsoleClear();
  }
}
