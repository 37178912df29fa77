// Transition effect 1: the palette falls to black in 21 passes, the frame changes in one block
// copy while nothing can be seen, and the palette climbs back in 20 passes.
#include "display/palette_fade.h"

#include "display/palette.h"
#include "platform/heap.h"
#include "platform/vga.h"

void PaletteFade(FarPointer source, FarPointer destination) {
  PaletteData fade_levels = CurrentPalette;
  uint8_t fade_steps[kDacBytes];
  for (int i = 0; i < kDacBytes; ++i) fade_steps[i] = uint8_t(CurrentPalette.levels[i] / 20 + 1);

  for (int pass = 0; pass < kFadeOutPasses; ++pass) {
    for (int i = 0; i < kDacBytes; ++i) {
      int level = fade_levels.levels[i] - fade_steps[i];
      fade_levels.levels[i] = uint8_t(level < 0 ? 0 : level);
    }
    WriteDacPalette(fade_levels.levels);
  }

  for (int i = 0; i < kDacBytes; ++i) fade_levels.levels[i] = 0;
  WriteDacPalette(fade_levels.levels);

  CopyBytes(FarBytes(source), FarBytes(destination), kFrameBytes);

  for (int pass = 0; pass < kFadeInPasses; ++pass) {
    for (int i = 0; i < kDacBytes; ++i) {
      int level = fade_levels.levels[i] + fade_steps[i] + 1;
      int target = CurrentPalette.levels[i];
      fade_levels.levels[i] = uint8_t(level > target ? target : level);
    }
    WriteDacPalette(fade_levels.levels);
  }

  WriteDacPalette(CurrentPalette.levels);
}
