// The show file: its name, the slide table at byte 25000 and LoadShow, which reads the table
// into the storage obtained at start-up.
#pragma once
#include <cstdint>

#include "player/slide_record.h"

constexpr int32_t SlideTableOffset = 25000;
constexpr int kMaxSlides = 70;

// A show stores its blocks behind the table, one for each slide, so no show file is longer than
// the count byte, 70 records and 70 blocks of the largest size a record can state.
constexpr uint32_t kLargestShowFileBytes =
    uint32_t(SlideTableOffset) + 1 + kMaxSlides * uint32_t(sizeof(SlideRecord)) + kMaxSlides * uint32_t(UINT16_MAX);
static_assert(kLargestShowFileBytes == 25001 + 70 * 835 + 70 * 65535);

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

// Banner, root-file check (abort line and exit code 2 when it fails), SlideCount and records.
void LoadShow();
// True when a file of that name can be opened; leaves no file open and no I/O status behind.
bool FileExists(const char* name);
