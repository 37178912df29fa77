// The twelve transition effects and the display initialisation. Every effect writes straight
// into the visible frame, so the order in which it copies is the animation the viewer sees.
#include "display/transitions.h"

#include "display/palette.h"
#include "display/palette_fade.h"
#include "display/screen_mode.h"
#include "platform/bios_data_access.h"
#include "platform/heap.h"
#include "platform/machine_time.h"
#include "platform/random.h"
#include "platform/timing.h"
#include "platform/vga.h"

// Replaces the 320 x 200 frame at destination with the one at source: RunTransition picks the
// effect by number, and most effects copy a byte, row or column and then pause for a counted loop.
// InitDisplay must run first, because the random effects take their order from the two tables
// here; while these hold only zeros, RandomColumns would copy column 0 again and again.
// EffectNominalNs repeats the step counts and pauses of the loops as arithmetic, so a change to an
// effect's loop has to be made there too.
uint16_t RowOrder[200];
uint16_t ColumnOrder[320];

namespace {

constexpr uint16_t kWidth = kFrameWidth;
constexpr uint16_t kHeight = kFrameHeight;

constexpr const char* kEffectNames[kEffectCount] = {
    "Cut",   "PaletteFade",   "WipeFromRight", "WipeFromLeft",         "SweepFromBottom", "SweepFromTop",
    "BoxIn", "RandomColumns", "RandomRows",    "RandomRowsAndColumns", "Interleave13",    "Interleave23"};
static_assert(Effect::Interleave23 == kEffectCount - 1, "the names follow the effect numbers");

void WipeFromRight(FarPointer source, FarPointer destination) {
  // The counter is signed so that it can pass below 0 and end the loop; a uint16_t would wrap to
  // 65535.
  for (int column = kWidth - 1; column >= 0; --column) {
    CopyColumn(source, destination, uint16_t(column));
    StepPause(kWipePause);
  }
}

void WipeFromLeft(FarPointer source, FarPointer destination) {
  for (uint16_t column = 0; column < kWidth; ++column) {
    CopyColumn(source, destination, column);
    StepPause(kWipePause);
  }
}

void SweepFromBottom(FarPointer source, FarPointer destination) {
  const uint8_t* from = FarBytes(source);
  uint8_t* to = FarBytes(destination);
  for (int32_t i = kFrameBytes - 1; i >= 0; --i) {
    to[i] = from[i];
    StepPause(kSweepPause);
  }
}

void SweepFromTop(FarPointer source, FarPointer destination) {
  const uint8_t* from = FarBytes(source);
  uint8_t* to = FarBytes(destination);
  for (uint32_t i = 0; i < kFrameBytes; ++i) {
    to[i] = from[i];
    StepPause(kSweepPause);
  }
}

void BoxIn(FarPointer source, FarPointer destination) {
  // Ring k takes row and column k from both edges. After 100 rings the rows meet at 99 and 100,
  // which covers the frame although the columns only reach 99 and 220.
  for (uint16_t k = 0; k < kHeight / 2; ++k) {
    CopyRow(source, destination, k);
    CopyColumn(source, destination, k);
    CopyColumn(source, destination, uint16_t(kWidth - 1 - k));
    CopyRow(source, destination, uint16_t(kHeight - 1 - k));
    StepPause(kBoxInPause);
  }
}

void RandomColumns(FarPointer source, FarPointer destination) {
  for (uint16_t k = 0; k < kWidth; ++k) {
    CopyColumn(source, destination, ColumnOrder[k]);
    StepPause(kRandomColumnPause);
  }
}

void RandomRows(FarPointer source, FarPointer destination) {
  for (uint16_t k = 0; k < kHeight; ++k) {
    CopyRow(source, destination, RowOrder[k]);
    StepPause(kRandomRowPause);
  }
}

// Only the first 200 column numbers are used: the rows alone already cover the frame.
void RandomRowsAndColumns(FarPointer source, FarPointer destination) {
  for (uint16_t k = 0; k < kHeight; ++k) {
    CopyRow(source, destination, RowOrder[k]);
    CopyColumn(source, destination, ColumnOrder[k]);
    StepPause(kRandomRowPause);
  }
}

// Repeated exchanges of two random entries; the caller has put the identity in the table.
void Shuffle(uint16_t* order, uint16_t size, int exchanges) {
  // An exchange keeps every number in the table exactly once, so no row or column is lost; drawing
  // a equal to b changes nothing.
  for (int i = 0; i < exchanges; ++i) {
    uint16_t a = Random(size);
    uint16_t b = Random(size);
    uint16_t t = order[a];
    order[a] = order[b];
    order[b] = t;
  }
}

}  // namespace

// The row is not checked: 199 covers bytes 63680 to 63999, the end of the frame, and 200 would
// write past it.
void CopyRow(FarPointer source, FarPointer destination, uint16_t row) {
  const uint8_t* from = FarBytes(source) + uint32_t(row) * kWidth;
  uint8_t* to = FarBytes(destination) + uint32_t(row) * kWidth;
  for (uint16_t x = 0; x < kWidth; ++x) to[x] = from[x];
}

void CopyColumn(FarPointer source, FarPointer destination, uint16_t column) {
  const uint8_t* from = FarBytes(source);
  uint8_t* to = FarBytes(destination);
  for (uint32_t y = 0; y < kHeight; ++y) {
    uint32_t i = y * kWidth + column;
    to[i] = from[i];
  }
}

void StepPause(uint32_t iterations) { Spin(iterations); }

const char* EffectName(int effect) { return effect >= 0 && effect < kEffectCount ? kEffectNames[effect] : nullptr; }

int64_t EffectNominalNs(int effect) {
  // Machine time of `steps` steps each followed by a pause of `pause` iterations.
  auto paused = [](int64_t steps, uint32_t pause) { return steps * pause * kSpinIterationNs; };
  // An interleave pauses at every position of every phase, inside the frame or not.
  auto interleaved = [&](uint16_t stride) {
    // For stride 13 this is 13 * (4923 + 1) = 64012 pauses, 12 more than the frame has bytes.
    return paused(int64_t(stride) * (kFrameBytes / stride + 1), kInterleavePause);
  };
  switch (effect) {
    // The fade waits on retraces instead of pausing: 43 palettes of two retraces each make a span
    // of 86.
    case Effect::PaletteFade: return RetraceStartNs(kFadePalettes * kRetracesPerDacPalette) - RetraceStartNs(0);
    case Effect::WipeFromRight:
    case Effect::WipeFromLeft: return paused(kWidth, kWipePause);
    case Effect::SweepFromBottom:
    case Effect::SweepFromTop: return paused(kFrameBytes, kSweepPause);
    case Effect::BoxIn: return paused(kHeight / 2, kBoxInPause);
    case Effect::RandomColumns: return paused(kWidth, kRandomColumnPause);
    case Effect::RandomRows:
    // Each row and column pair shares one pause, so both effects have the same nominal time.
    case Effect::RandomRowsAndColumns: return paused(kHeight, kRandomRowPause);
    case Effect::Interleave13: return interleaved(kInterleave13Stride);
    case Effect::Interleave23: return interleaved(kInterleave23Stride);
    default: return 0;
  }
}

void Interleave(FarPointer source, FarPointer destination, uint16_t stride) {
  const uint8_t* from = FarBytes(source);
  uint8_t* to = FarBytes(destination);
  // The extra position picks up the remainder of the division: with stride 13 the phase from 0
  // needs j = 4923 to reach byte 63999. Phases that start higher step past the end there, which
  // the test in the loop catches.
  uint32_t positions = kFrameBytes / stride + 1;
  for (uint16_t phase = 1; phase <= stride; ++phase) {
    uint32_t position = uint32_t(stride - phase);
    for (uint32_t j = 0; j < positions; ++j, position += stride) {
      if (position < kFrameBytes) to[position] = from[position];
      // Pausing outside the test gives every phase the same number of pauses, as EffectNominalNs
      // counts them.
      StepPause(kInterleavePause);
    }
  }
}

void RunTransition(FarPointer source, FarPointer destination, int16_t effect) {
  if (ScreenMode != kSelectorGraphics) return;
  switch (effect) {
    case Effect::Cut: CopyBytes(FarBytes(source), FarBytes(destination), kFrameBytes); break;
    // The fade climbs back to CurrentPalette, so the palette wanted at the end must be set
    // beforehand.
    case Effect::PaletteFade: PaletteFade(source, destination); break;
    case Effect::WipeFromRight: WipeFromRight(source, destination); break;
    case Effect::WipeFromLeft: WipeFromLeft(source, destination); break;
    case Effect::SweepFromBottom: SweepFromBottom(source, destination); break;
    case Effect::SweepFromTop: SweepFromTop(source, destination); break;
    case Effect::BoxIn: BoxIn(source, destination); break;
    case Effect::RandomColumns: RandomColumns(source, destination); break;
    case Effect::RandomRows: RandomRows(source, destination); break;
    case Effect::RandomRowsAndColumns: RandomRowsAndColumns(source, destination); break;
    case Effect::Interleave13: Interleave(source, destination, kInterleave13Stride); break;
    case Effect::Interleave23: Interleave(source, destination, kInterleave23Stride); break;
    default: break;
  }
}

void InitDisplay() {
  // Seeding comes before both shuffles, which draw from the same generator; swapping them would
  // change the orders a given seed yields.
  Randomize();
  for (uint16_t i = 0; i < kHeight; ++i) RowOrder[i] = i;
  Shuffle(RowOrder, kHeight, 400);
  for (uint16_t i = 0; i < kWidth; ++i) ColumnOrder[i] = i;
  Shuffle(ColumnOrder, kWidth, 640);
  // This must read the DAC before any SetPalette changes it, since the return to text mode
  // restores these colours.
  ReadPalette(&StartupPalette);
  BiosDataWrite(kBdaInterApplicationArea, 1);
}
