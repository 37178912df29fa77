// The VGA colour palette: whole palettes to and from the DAC, the first 129 entries at the start
// of one retrace and the other 127 at the start of the next, so no write shows as snow.
#include "display/palette.h"

#include "platform/vga.h"

PaletteData CurrentPalette;
PaletteData StartupPalette;

namespace {

constexpr int kFirstPortionEntries = 129;

// A retrace already under way is let run out, so the write gets the whole of the next one.
void WaitForRetraceStart() {
  while (PortIn(kInputStatus1Port) & kRetraceBit) {
  }
  while (!(PortIn(kInputStatus1Port) & kRetraceBit)) {
  }
}

}  // namespace

void WriteDacPalette(const uint8_t* levels) {
  PortOut(kDacWriteIndexPort, 0);
  WaitForRetraceStart();
  for (int i = 0; i < kFirstPortionEntries * 3; ++i) PortOut(kDacDataPort, levels[i]);
  WaitForRetraceStart();
  for (int i = kFirstPortionEntries * 3; i < kDacBytes; ++i) PortOut(kDacDataPort, levels[i]);
}

void ReadDacPalette(uint8_t* destination) {
  PortOut(kDacReadIndexPort, 0);
  for (int i = 0; i < kDacBytes; ++i) destination[i] = PortIn(kDacDataPort);
}

void SetPalette(PaletteData palette) {
  WriteDacPalette(palette.levels);
  CurrentPalette = palette;
}

void ReadPalette(PaletteData* destination) { ReadDacPalette(destination->levels); }

void RestoreStartupPalette() { SetPalette(StartupPalette); }
