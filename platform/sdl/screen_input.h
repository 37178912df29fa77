// What the window's events turn into, handed from the window to the screen thread's queue and
// from the queue to the machine.
#pragma once
#include <cstdint>

struct ScreenInput {
  void (*key)(uint16_t key_word);  // a BIOS key word
  void (*stop)();                  // the window was closed
  void (*break_key)();             // Ctrl+Break
};
