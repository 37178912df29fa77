// The screen thread: the one thread that touches SDL. The machine hands it frames at retrace
// starts without waiting for them to be drawn, so a slow present never holds the machine clock
// back; keys and the close button come back through a queue that the machine empties.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/sdl/screen_input.h"

// Opens the window (the thread starts at the first call) and waits for the outcome.
bool ScreenThreadOpen(const char* title, char* error, size_t error_size);
// Closes the window and waits until it is gone.
void ScreenThreadClose();
bool ScreenThreadWindowOpen();
// The window's size, title and whether it fills the desktop; false when none is open.
struct ScreenWindowInfo {
  int w, h;
  bool fullscreen;
  char title[128];
};
bool ScreenThreadWindowInfo(ScreenWindowInfo* info);
// Hands over frame and DAC to be drawn unless they are as last handed over; only the latest
// of several waiting pictures is drawn.
void ScreenThreadSubmit(const uint8_t* frame, const uint8_t* dac);

// Delivers waiting input to the sink; true when there was any.
bool ScreenThreadTakeInput(const ScreenInput& sink);
// Waits up to max_ns for input from the window, then delivers it; true when there was any.
bool ScreenThreadWaitInput(int64_t max_ns, const ScreenInput& sink);

// Closes the window, shuts SDL down and ends the thread.
void ScreenThreadQuit();
