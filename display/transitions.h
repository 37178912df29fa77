// The twelve transition effects, their names and the machine time each takes, and the display
// initialisation that fixes the random orders.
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
constexpr int kEffectCount = 12;

// The name the manifest and the listings give effect 0..kEffectCount - 1, or nullptr for a
// number that selects nothing.
const char* EffectName(int effect);
// The machine time the effect takes by its own pauses, or for the fade the span of the retraces
// it writes its palettes in (the real run ends within one retrace of it, by where it starts).
int64_t EffectNominalNs(int effect);

extern uint16_t RowOrder[200];
extern uint16_t ColumnOrder[320];

// Draws only in ScreenMode 4 and only for effects 0..11.
void RunTransition(FarPointer source, FarPointer destination, int16_t effect);
void InitDisplay();

// The building blocks of the effects, each copying byte by byte from source to destination.
void CopyRow(FarPointer source, FarPointer destination, uint16_t row);        // x = 0..319
void CopyColumn(FarPointer source, FarPointer destination, uint16_t column);  // y = 0..199
// An empty counting loop of n iterations: no clock, no retrace, no keyboard.
void StepPause(uint32_t iterations);
// Effects 10 and 11: phases starting at stride - 1 down to 0, each visiting every stride-th
// position up to 64000 div stride, with a pause of kInterleavePause after every position,
// copied or not.
void Interleave(FarPointer source, FarPointer destination, uint16_t stride);

// The pause after each step of an effect, in StepPause iterations.
constexpr uint32_t kWipePause = 5000;          // a column of effects 2 and 3
constexpr uint32_t kSweepPause = 25;           // a byte of effects 4 and 5
constexpr uint32_t kBoxInPause = 8000;         // a ring of effect 6
constexpr uint32_t kRandomColumnPause = 3200;  // a column of effect 7
constexpr uint32_t kRandomRowPause = 5000;     // a row of effects 8 and 9
constexpr uint32_t kInterleavePause = 12;      // a position of effects 10 and 11
constexpr uint16_t kInterleave13Stride = 13;
constexpr uint16_t kInterleave23Stride = 23;
