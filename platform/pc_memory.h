// The stand-in PC's real-mode address space: one megabyte (and the wrap above it) that holds
// conventional memory, the BIOS data area at 0040:0000, the VGA frame at A000:0000 and the
// colour text memory at B800:0000. Far addresses are segment:offset pairs, as on the PC.
#pragma once
#include <cstdint>

struct FarPointer {
  uint16_t segment;
  uint16_t offset;
};

constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kGraphicsSegment = 0xA000;
constexpr uint32_t kVideoSegmentBytes = 0x10000;  // A000:0000 to A000:FFFF
constexpr uint16_t kTextSegment = 0xB800;
constexpr uint32_t kAddressSpaceBytes = 0x110000;  // FFFF:FFFF reaches just past 1 MB

constexpr uint32_t LinearAddress(FarPointer p) { return uint32_t(p.segment) * 16u + p.offset; }
constexpr FarPointer MakeFar(uint16_t segment, uint16_t offset) { return FarPointer{segment, offset}; }
inline bool operator==(FarPointer a, FarPointer b) { return a.segment == b.segment && a.offset == b.offset; }

// Host pointer to the byte at a far address; the bytes behind it run on to the end of the space.
uint8_t* FarBytes(FarPointer p);

// Whole address space, for tests that look for stray writes.
uint8_t* AddressSpace();
// Power-on: every byte 0.
void MemoryReset();
