// Start-up state: the name field inside the player, which gives the root file its name, and the
// memory blocks the player shares.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/pc_memory.h"

constexpr uint32_t kImageBufferBytes = 65000;

// The name field in the player's program file, which an authoring program finds behind its
// marker and stamps with a show's name: a length byte, then 11 characters. The unconfigured
// player's field begins with the template prefix.
constexpr size_t kNameFieldLength = 11;
constexpr size_t kNameFieldBytes = kNameFieldLength + 1;
inline constexpr char kNameFieldMarker[] = "PICTAVO-NAME";
inline constexpr char kTemplateNamePrefix[] = "ZZZ";

extern FarPointer WorkBuffer;
extern FarPointer NextImageBuffer;

// The 12-byte name field as it stands in the program file (read through a volatile access).
void ReadRootNameField(uint8_t field[kNameFieldBytes]);
// For tests: the field to read instead of the program's own; null restores the program's.
void OverrideRootNameField(const uint8_t* field);

// Length of the field's text without its trailing blanks (the length byte counts at most 11).
int NameFieldTextLength(const uint8_t field[kNameFieldBytes]);

// RootFileName from the name field, the image buffers and the slide table from the heap, the
// text screen mode; a template's field is refused with a line and exit code 0.
void InitConfiguration();
