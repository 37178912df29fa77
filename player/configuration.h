// Start-up state: the root file's name from the name field inside the player, and the three
// memory blocks the player shares.
#pragma once
#include <cstdint>

#include "platform/pc_memory.h"

constexpr uint32_t kImageBufferBytes = 65000;

// Length byte 0..12, then 12 characters.
struct RootFileNameText {
  uint8_t length;
  char chars[12];
};
extern RootFileNameText RootFileName;

extern FarPointer WorkBuffer;
extern FarPointer NextImageBuffer;

// The 12-byte name field as it stands in the program file (read through a volatile access).
void ReadRootNameField(uint8_t field[12]);
// For tests: the field to read instead of the program's own; null restores the program's.
void OverrideRootNameField(const uint8_t* field);

// Length of the field's text without its trailing blanks (the length byte counts at most 11).
int NameFieldTextLength(const uint8_t field[12]);

void InitConfiguration();
// RootFileName as a NUL-terminated string.
const char* RootFileNameCString();
