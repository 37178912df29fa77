// The twelve transition effects and the display initialisation. Every effect writes straight
// into the visible frame, so the order in which it copies is the animation the viewer sees.
#include "display/transitions.h"

#include "display/palette.h"
#include "display/palette_fade.h"
#include "display/screen_mode.h"
#include "platform/bios_data_access.h"
#include "platform/heap.h"
#include "platform/random.h"
#include "platform/timing.h"
#include "platform/vga.h"

uint16_t RowOrder[200];
uint16_t ColumnOrder[320];

namespace {

constexpr uint16_t kWidth = kFrameWidth;
constexpr uint16_t kHeight = kFrameHeight;

void WipeFromRight(FarPointer source, FarPointer destination) {
  for (int column = kWidth - 1; column >= 0; --column) {
    CopyColumn(source, destination, uint16_t(column));
    StepPause(5000);
  }
}

void WipeFromLeft(FarPointer source, FarPointer destination) {
  for (uint16_t column = 0; column < kWidth; ++column) {
    CopyColumn(source, destination, column);
    StepPause(5000);
  }
}

void SweepFromBottom(FarPointer source, FarPointer destination) {
  const uint8_t* from = FarBytes(source);
  uint8_t* to = FarBytes(destination);
  for (int32_t i = kFrameBytes - 1; i >= 0; --i) {
    to[i] = from[i];
    StepPause(25);
  }
}

void SweepFromTop(FarPointer source, FarPointer destination) {
  const uint8_t* from = FarBytes(source);
  uint8_t* to = FarBytes(destination);
  for (uint32_t i = 0; i < kFrameBytes; ++i) {
    to[i] = from[i];
    StepPause(25);
  }
}

void BoxIn(FarPointer source, FarPointer destination) {
  for (uint16_t k = 0; k < kHeight / 2; ++k) {
    CopyRow(source, destination, k);
    CopyColumn(source, destination, k);
    CopyColumn(source, destination, uint16_t(kWidth - 1 - k));
    CopyRow(source, destination, uint16_t(kHeight - 1 - k));
    StepPause(8000);
  }
}

void RandomColumns(FarPointer source, FarPointer destination) {
  for (uint16_t k = 0; k < kWidth; ++k) {
    CopyColumn(source, destination, ColumnOrder[k]);
    StepPause(3200);
  }
}

void RandomRows(FarPointer source, FarPointer destination) {
  for (uint16_t k = 0; k < kHeight; ++k) {
    CopyRow(source, destination, RowOrder[k]);
    StepPause(5000);
  }
}

// Only the first 200 column numbers are used: the rows alone already cover the frame.
void RandomRowsAndColumns(FarPointer source, FarPointer destination) {
  for (uint16_t k = 0; k < kHeight; ++k) {
    CopyRow(source, destination, RowOrder[k]);
    CopyColumn(source, destination, ColumnOrder[k]);
    StepPause(5000);
  }
}

// Repeated exchanges of two random entries; the caller has put the identity in the table.
void Shuffle(uint16_t* order, uint16_t size, int exchanges) {
  for (int i = 0; i < exchanges; ++i) {
    uint16_t a = Random(size);
    uint16_t b = Random(size);
    uint16_t t = order[a];
    order[a] = order[b];
    order[b] = t;
  }
}

}  // namespace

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

void Interleave(FarPointer source, FarPointer destination, uint16_t stride) {
  const uint8_t* from = FarBytes(source);
  uint8_t* to = FarBytes(destination);
  uint32_t positions = kFrameBytes / stride + 1;
  for (uint16_t phase = 1; phase <= stride; ++phase) {
    uint32_t position = uint32_t(stride - phase);
    for (uint32_t j = 0; j < positions; ++j, position += stride) {
      if (position < kFrameBytes) to[position] = from[position];
      StepPause(12);
    }
  }
}

void RunTransition(FarPointer source, FarPointer destination, int16_t effect) {
  if (ScreenMode != kSelectorGraphics) return;
  switch (effect) {
    case Effect::Cut:
      CopyBytes(FarBytes(source), FarBytes(destination), kFrameBytes);
      break;
    case Effect::PaletteFade:
      PaletteFade(source, destination);
      break;
    case Effect::WipeFromRight:
      WipeFromRight(source, destination);
      break;
    case Effect::WipeFromLeft:
      WipeFromLeft(source, destination);
      break;
    case Effect::SweepFromBottom:
      SweepFromBottom(source, destination);
      break;
    case Effect::SweepFromTop:
      SweepFromTop(source, destination);
      break;
    case Effect::BoxIn:
      BoxIn(source, destination);
      break;
    case Effect::RandomColumns:
      RandomColumns(source, destination);
      break;
    case Effect::RandomRows:
      RandomRows(source, destination);
      break;
    case Effect::RandomRowsAndColumns:
      RandomRowsAndColumns(source, destination);
      break;
    case Effect::Interleave13:
      Interleave(source, destination, 13);
      break;
    case Effect::Interleave23:
      Interleave(source, destination, 23);
      break;
    default:
      break;
  }
}

void InitDisplay() {
  Randomize();
  for (uint16_t i = 0; i < kHeight; ++i) RowOrder[i] = i;
  Shuffle(RowOrder, kHeight, 400);
  for (uint16_t i = 0; i < kWidth; ++i) ColumnOrder[i] = i;
  Shuffle(ColumnOrder, kWidth, 640);
  ReadPalette(&StartupPalette);
  BiosDataWrite(kBdaInterApplicationArea, 1);
}
