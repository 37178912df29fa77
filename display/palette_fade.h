// Transition effect 1: fade out to black, copy the frame while nothing can be seen, fade back in.
#pragma once

#include "platform/pc_memory.h"

constexpr int kFadeOutPasses = 21;
constexpr int kFadeInPasses = 20;
// Every pass writes a palette, and so do the black between them and the target at the end.
constexpr int kFadePalettes = kFadeOutPasses + 1 + kFadeInPasses + 1;

void PaletteFade(FarPointer source, FarPointer destination);
