// Transition effect 1: the palette falls to black in 21 passes, the frame changes in one block
// copy while nothing can be seen, and the palette climbs back in 20 passes.
#include "display/palette_fade.h"

#include "display/palette.h"
#include "platform/heap.h"

namespace {
constexpr int kFadeOutPasses = 21;
constexpr int kFadeInPasses = 20;
constexpr uint32_t kFrameBytes = 64000;
}  // namespace

void PaletteFade(FarPointer source, FarPointer destination) {
  PaletteData FadeLevels = CurrentPalette;
  uint8_t FadeSteps[768];
  for (int i = 0; i < 768; ++i) FadeSteps[i] = uint8_t(CurrentPalette.levels[i] / 20 + 1);

  for (int pass = 0; pass < kFadeOutPasses; ++pass) {
    for (int i = 0; i < 768; ++i) {
      int level = FadeLevels.levels[i] - FadeSteps[i];
      FadeLevels.levels[i] = uint8_t(level < 0 ? 0 : level);
    }
    WriteDacPalette(FadeLevels.levels);
  }

  for (int i = 0; i < 768; ++i) FadeLevels.levels[i] = 0;
  WriteDacPalette(FadeLevels.levels);

  CopyBytes(FarBytes(source), FarBytes(destination), kFrameBytes);

  for (int pass = 0; pass < kFadeInPasses; ++pass) {
    for (int i = 0; i < 768; ++i) {
      int level = FadeLevels.levels[i] + FadeSteps[i] + 1;
      int target = CurrentPalette.levels[i];
      FadeLevels.levels[i] = uint8_t(level > target ? target : level);
    }
    WriteDacPalette(FadeLevels.levels);
  }

  WriteDacPalette(CurrentPalette.levels);
}
