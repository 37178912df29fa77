// The BIOS data area at 0040:0000, as far as the stand-in PC keeps it, and the raw access to it
// that the platform's own files use. The program reads and writes it through bios_data_access.h.
//
//   offset      size   what
//   0049h       byte   video mode in effect
//   001Ah       word   key buffer head: offset of the oldest key
//   001Ch       word   key buffer tail: offset of the next free slot
//   001Eh-003Dh        key buffer, 16 word slots (one always stays free)
//   006Ch-006Fh dword  timer ticks since midnight
//   00F0h-00FFh        inter-application communication area (the published status byte is 00F0h)
#pragma once
#include <cstdint>

#include "platform/pc_memory.h"

constexpr uint16_t kBdaVideoMode = 0x49;
constexpr uint16_t kBdaKeyBufferHead = 0x1A;
constexpr uint16_t kBdaKeyBufferTail = 0x1C;
constexpr uint16_t kBdaKeyBufferStart = 0x1E;
constexpr uint16_t kBdaKeyBufferEnd = 0x3E;
constexpr uint16_t kBdaTickCount = 0x6C;
constexpr uint16_t kBdaInterApplicationArea = 0xF0;
constexpr uint16_t kBdaInterApplicationSize = 16;

// The byte at 0040:offset, without the bus timing of a program's read.
inline uint8_t* BiosDataByte(uint16_t offset) { return FarBytes(MakeFar(kBiosDataSegment, offset & 0xFF)); }
inline uint16_t BiosDataWord(uint16_t offset) {
  return uint16_t(*BiosDataByte(offset) | (*BiosDataByte(uint16_t(offset + 1)) << 8));
}
inline void SetBiosDataWord(uint16_t offset, uint16_t value) {
  *BiosDataByte(offset) = uint8_t(value);
  *BiosDataByte(uint16_t(offset + 1)) = uint8_t(value >> 8);
}
