// Start-up configuration: the root file's name from the name field that an authoring program
// stamps into the player's file, the template refusal, and the three shared memory blocks.
#include "player/configuration.h"

#include <cstring>

#include "display/screen_mode.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "platform/run_error.h"
#include "player/show_file.h"

RootFileNameText RootFileName;
FarPointer WorkBuffer;
FarPointer NextImageBuffer;

namespace {

constexpr int kFieldChars = 11;
constexpr uint32_t kSlideTableBytes = kMaxSlides * sizeof(SlideRecord);

// The marker and the field stand together in the program file, so an authoring program finds
// the field right behind the marker; volatile makes every read go to the bytes a stamp changed.
struct NameFieldBlock {
  uint8_t marker[12];
  uint8_t field[12];
};
[[gnu::used]] const volatile NameFieldBlock RootNameField = {
    {'P', 'I', 'C', 'T', 'A', 'V', 'O', '-', 'N', 'A', 'M', 'E'},
    {kFieldChars, 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z'}};

const uint8_t* g_field_override = nullptr;

char g_root_file_cstring[13];

}  // namespace

void ReadRootNameField(uint8_t field[12]) {
  for (int i = 0; i < 12; ++i) field[i] = g_field_override ? g_field_override[i] : RootNameField.field[i];
}

void OverrideRootNameField(const uint8_t* field) { g_field_override = field; }

int NameFieldTextLength(const uint8_t field[12]) {
  // A patched length byte above 11 cannot take characters from outside the field.
  int length = field[0] < kFieldChars ? field[0] : kFieldChars;
  while (length > 0 && field[length] == ' ') --length;
  return length;
}

void InitConfiguration() {
  uint8_t field[12];
  ReadRootNameField(field);
  int length = NameFieldTextLength(field);
  RootFileName.length = uint8_t(length);
  std::memcpy(RootFileName.chars, field + 1, size_t(length));

  WorkBuffer = GetMem(kImageBufferBytes);
  NextImageBuffer = GetMem(kImageBufferBytes);
  SlideTable = reinterpret_cast<SlideRecord*>(FarBytes(GetMem(kSlideTableBytes)));

  ScreenMode = kSelectorText;

  if (length >= 3 && std::memcmp(RootFileName.chars, "ZZZ", 3) == 0) {
    ConsoleWriteLine("This is NOT a standalone program.  Please run PICTAVO.");
    Halt(0);
  }

  static const char kExtension[] = ".exe";
  for (int i = 0; i < 4 && RootFileName.length < sizeof RootFileName.chars; ++i)
    RootFileName.chars[RootFileName.length++] = kExtension[i];
}

const char* RootFileNameCString() {
  std::memcpy(g_root_file_cstring, RootFileName.chars, RootFileName.length);
  g_root_file_cstring[RootFileName.length] = '\0';
  return g_root_file_cstring;
}
