// Start-up configuration: the root file's name from the name field that an authoring program
// stamps into the player's file, the template refusal, and the three shared memory blocks.
#include "player/configuration.h"

#include <cstring>

#include "display/screen_mode.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "platform/run_error.h"
#include "player/show_file.h"

FarPointer WorkBuffer;
FarPointer NextImageBuffer;

namespace {

constexpr size_t kMarkerLength = sizeof kNameFieldMarker - 1;
constexpr size_t kTemplatePrefixLength = sizeof kTemplateNamePrefix - 1;

// The marker and the field stand together in the program file, so an authoring program finds
// the field right behind the marker; volatile makes every read go to the bytes a stamp changed.
struct NameFieldBlock {
  uint8_t marker[kMarkerLength];
  uint8_t field[kNameFieldBytes];
};

// The template's field: the whole length, every character the prefix's letter.
constexpr NameFieldBlock TemplateNameFieldBlock() {
  NameFieldBlock block{};
  for (size_t i = 0; i < kMarkerLength; ++i) block.marker[i] = uint8_t(kNameFieldMarker[i]);
  block.field[0] = uint8_t(kNameFieldLength);
  for (size_t i = 1; i < kNameFieldBytes; ++i) block.field[i] = uint8_t(kTemplateNamePrefix[0]);
  return block;
}
[[gnu::used]] const volatile NameFieldBlock RootNameField = TemplateNameFieldBlock();

const uint8_t* g_field_override = nullptr;

}  // namespace

void ReadRootNameField(uint8_t field[kNameFieldBytes]) {
  for (size_t i = 0; i < kNameFieldBytes; ++i)
    field[i] = g_field_override ? g_field_override[i] : RootNameField.field[i];
}

void OverrideRootNameField(const uint8_t* field) { g_field_override = field; }

int NameFieldTextLength(const uint8_t field[kNameFieldBytes]) {
  // A patched length byte above 11 cannot take characters from outside the field.
  int length = field[0] < kNameFieldLength ? field[0] : int(kNameFieldLength);
  while (length > 0 && field[length] == ' ') --length;
  return length;
}

void InitConfiguration() {
  uint8_t field[kNameFieldBytes];
  ReadRootNameField(field);
  int length = NameFieldTextLength(field);
  RootFileName.length = uint8_t(length);
  std::memcpy(RootFileName.chars, field + 1, size_t(length));

  WorkBuffer = GetMem(kImageBufferBytes);
  NextImageBuffer = GetMem(kImageBufferBytes);
  ObtainSlideTable();

  ScreenMode = kSelectorText;

  if (length >= int(kTemplatePrefixLength) &&
      std::memcmp(RootFileName.chars, kTemplateNamePrefix, kTemplatePrefixLength) == 0) {
    ConsoleWriteLine("This is NOT a standalone program.  Please run PICTAVO.");
    Halt(0);
  }

  static const char kExtension[] = ".exe";
  for (int i = 0; i < 4 && RootFileName.length < sizeof RootFileName.chars; ++i)
    RootFileName.chars[RootFileName.length++] = kExtension[i];
}
