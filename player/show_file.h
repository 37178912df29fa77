// The show file: its name, the slide table at byte 25000, the 835-byte slide record and LoadShow.
// Multi-byte fields are kept as their little-endian bytes and read through the accessors, so
// the layout is the file's on any host.
#pragma once
#include <cstddef>
#include <cstdint>

#include "display/palette.h"
#include "platform/real6.h"

constexpr int32_t SlideTableOffset = 25000;
constexpr int kMaxSlides = 70;

struct SlideRecord {
  uint8_t Name[10];         // length-prefixed, capacity 9
  uint8_t Description[26];  // length-prefixed, capacity 25
  uint8_t ImageOffset[4];   // signed 32-bit
  uint8_t ModeNumber[2];    // unsigned 16-bit, 19
  uint8_t ImageSize[2];     // unsigned 16-bit
  uint8_t Reserved1[4];
  PaletteData Palette;
  uint8_t InEffect[2];      // signed 16-bit
  uint8_t OutEffect[2];     // signed 16-bit
  uint8_t DirectFlag;
  Real6 Duration;
  uint8_t Reserved2[2];
  uint8_t Options[6];       // length-prefixed, capacity 5
};

static_assert(sizeof(SlideRecord) == 835);

// Characters the length-prefixed texts of a record hold at most.
constexpr size_t kSlideNameCapacity = sizeof(SlideRecord::Name) - 1;
constexpr size_t kDescriptionCapacity = sizeof(SlideRecord::Description) - 1;
constexpr size_t kOptionsCapacity = sizeof(SlideRecord::Options) - 1;

// A show stores its blocks behind the table, one for each slide, so no show file is longer than
// the count byte, 70 records and 70 blocks of the largest size a record can state.
constexpr uint32_t kLargestShowFileBytes =
    uint32_t(SlideTableOffset) + 1 + kMaxSlides * uint32_t(sizeof(SlideRecord)) + kMaxSlides * uint32_t(UINT16_MAX);
static_assert(kLargestShowFileBytes == 25001 + 70 * 835 + 70 * 65535);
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

// The root file's name, which start-up takes from the name field: length byte 0..12, then 12
// characters.
struct RootFileNameText {
  uint8_t length;
  char chars[12];
};
extern RootFileNameText RootFileName;
// RootFileName as a NUL-terminated string.
const char* RootFileNameCString();

// Slots 1..70; SlideTable[i - 1] is slide i. Points into the block obtained at start-up.
extern SlideRecord* SlideTable;
extern int16_t SlideCount;
// Obtains the table's block of 70 records from the heap (start-up).
void ObtainSlideTable();

// Banner, root-file check (abort line and exit code 0 when it fails), SlideCount and records.
void LoadShow();
// True when a file of that name can be opened; leaves no file open and no I/O status behind.
bool FileExists(const char* name);
