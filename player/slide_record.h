// The 835-byte slide record of a show file and the player's rules on its fields, as pure
// functions that the companion shares. Multi-byte fields are kept as their little-endian bytes
// and read through the accessors, so the layout is the file's on any host.
#pragma once
#include <cstddef>
#include <cstdint>

#include "display/palette.h"
#include "platform/real6.h"

// The mode number of a 256-colour picture, the only kind a show holds.
constexpr uint16_t kModeNumber256Colours = 19;

struct SlideRecord {
  uint8_t Name[10];         // length-prefixed, capacity 9
  uint8_t Description[26];  // length-prefixed, capacity 25
  uint8_t ImageOffset[4];   // signed 32-bit
  uint8_t ModeNumber[2];    // unsigned 16-bit, kModeNumber256Colours
  uint8_t ImageSize[2];     // unsigned 16-bit
  uint8_t Reserved1[4];
  PaletteData Palette;
  uint8_t InEffect[2];   // signed 16-bit
  uint8_t OutEffect[2];  // signed 16-bit
  uint8_t DirectFlag;
  Real6 Duration;
  uint8_t Reserved2[2];
  uint8_t Options[6];  // length-prefixed, capacity 5
};

static_assert(sizeof(SlideRecord) == 835);

// Characters the length-prefixed texts of a record hold at most.
constexpr size_t kSlideNameCapacity = sizeof(SlideRecord::Name) - 1;
constexpr size_t kDescriptionCapacity = sizeof(SlideRecord::Description) - 1;
constexpr size_t kOptionsCapacity = sizeof(SlideRecord::Options) - 1;
static_assert(offsetof(SlideRecord, Description) == 10);
static_assert(offsetof(SlideRecord, ImageOffset) == 36);
static_assert(offsetof(SlideRecord, ModeNumber) == 40);
static_assert(offsetof(SlideRecord, ImageSize) == 42);
static_assert(offsetof(SlideRecord, Palette) == 48);
static_assert(offsetof(SlideRecord, InEffect) == 816);
static_assert(offsetof(SlideRecord, OutEffect) == 818);
static_assert(offsetof(SlideRecord, DirectFlag) == 820);
static_assert(offsetof(SlideRecord, Duration) == 821);
static_assert(offsetof(SlideRecord, Options) == 829);

inline uint16_t ReadLe16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void WriteLe16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void WriteLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

inline int32_t SlideImageOffset(const SlideRecord& r) { return int32_t(ReadLe32(r.ImageOffset)); }
inline uint16_t SlideImageSize(const SlideRecord& r) { return ReadLe16(r.ImageSize); }
inline int16_t SlideInEffect(const SlideRecord& r) { return int16_t(ReadLe16(r.InEffect)); }
inline int16_t SlideOutEffect(const SlideRecord& r) { return int16_t(ReadLe16(r.OutEffect)); }

// Whether the slide's options hold the letter: only that character counts, wherever it stands.
// A length byte beyond the capacity stops at the capacity, so the test never reads past the
// record.
bool SlideHasOption(const SlideRecord& slide, char letter);
