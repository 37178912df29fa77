// Screen modes: the selector table, the selector in effect and the address of the visible frame.
#pragma once
#include <cstdint>

#include "platform/pc_memory.h"

constexpr uint8_t kSelectorGraphics = 4;  // BIOS mode 13h, 320 x 200, 256 colours
constexpr uint8_t kSelectorText = 5;      // BIOS mode 03h, 80 x 25 text

extern uint8_t ScreenMode;
extern FarPointer ScreenPointer;

// Selector 0..5; any other is run-time error 201 before the BIOS is called.
void SetScreenMode(uint8_t selector);
