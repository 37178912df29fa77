// The stand-in VGA: the DAC behind ports 3C7h/3C8h/3C9h, input status register 1 at 3DAh,
// the BIOS set-video-mode call, and the one conversion of 6-bit DAC levels to 8-bit colour.
#pragma once
#include <cstdint>

#include "platform/vga_sizes.h"

constexpr uint16_t kDacReadIndexPort = 0x3C7;
constexpr uint16_t kDacWriteIndexPort = 0x3C8;
constexpr uint16_t kDacDataPort = 0x3C9;
constexpr uint16_t kInputStatus1Port = 0x3DA;
constexpr uint8_t kRetraceBit = 0x08;

constexpr uint8_t kBiosModeText80x25 = 0x03;
constexpr uint8_t kBiosMode256Colour = 0x13;

uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);

// INT 10h, AH = 00h. Bit 7 of mode keeps video memory; unknown modes are ignored, as by the BIOS.
void BiosSetVideoMode(uint8_t mode);
uint8_t BiosVideoMode();

// The kDacBytes six-bit levels the DAC holds, entry by entry, red, green, blue.
const uint8_t* DacLevels();
// 6-bit level to 8-bit colour: round(level * 255 / 63).
uint8_t DacLevelTo8Bit(uint8_t level);
// The 256 colours kDacBytes levels show, in 8 bits a component: rgb[3 * entry + component],
// red, green, blue, as every picture made from the screen needs them.
void DacColours(const uint8_t* levels, uint8_t rgb[kDacBytes]);

// Observers for tests: every byte written to the DAC data port, with its entry and machine time.
struct DacWriteEvent {
  int64_t time_ns;
  uint8_t entry;
  uint8_t component;  // 0 red, 1 green, 2 blue
  uint8_t value;
};
void SetDacWriteObserver(void (*observer)(const DacWriteEvent& event));

// Power-on: text mode 03h with blank text memory and the default DAC, no observer; the machine
// is told what the VGA presents.
void VgaReset();
