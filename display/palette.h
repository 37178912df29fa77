// The VGA colour palette: whole palettes written to the DAC in step with the retrace, the copy
// of the last palette set, and the palette found at start-up.
#pragma once
#include <cstdint>

#include "platform/vga.h"

struct PaletteData {
  uint8_t levels[kDacBytes];  // entry k: red 3k, green 3k+1, blue 3k+2, each 0..63
};

extern PaletteData CurrentPalette;
extern PaletteData StartupPalette;

// Writes the palette to the DAC, then copies it into CurrentPalette.
void SetPalette(PaletteData palette);
void ReadPalette(PaletteData* destination);
void RestoreStartupPalette();
// Entries 0..128 at the start of one retrace, 129..255 at the start of the next.
void WriteDacPalette(const uint8_t* levels);
constexpr int kRetracesPerDacPalette = 2;  // the retrace starts WriteDacPalette waits for
void ReadDacPalette(uint8_t* destination);
