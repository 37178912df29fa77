// The twelve transition effects and the display initialisation that fixes the random orders.
#pragma once
#include <cstdint>

#include "platform/pc_memory.h"

// TransitionEffect numbers, signed 16-bit; every other value selects nothing.
namespace Effect {
constexpr int16_t Cut = 0;
constexpr int16_t PaletteFade = 1;
constexpr int16_t WipeFromRight = 2;
constexpr int16_t WipeFromLeft = 3;
constexpr int16_t SweepFromBottom = 4;
constexpr int16_t SweepFromTop = 5;
constexpr int16_t BoxIn = 6;
constexpr int16_t RandomColumns = 7;
constexpr int16_t RandomRows = 8;
constexpr int16_t RandomRowsAndColumns = 9;
constexpr int16_t Interleave13 = 10;
constexpr int16_t Interleave23 = 11;
}  // namespace Effect

extern uint16_t RowOrder[200];
extern uint16_t ColumnOrder[320];

// Draws only in ScreenMode 4 and only for effects 0..11.
void RunTransition(FarPointer source, FarPointer destination, int16_t effect);
void InitDisplay();
