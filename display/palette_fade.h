// Transition effect 1: fade out to black, copy the frame while nothing can be seen, fade back in.
#pragma once

#include "platform/pc_memory.h"

void PaletteFade(FarPointer source, FarPointer destination);
