// The window that shows the 256-colour frame: opened at the switch into mode 13h, closed at the
// switch back to text, redrawn only when the frame or the DAC has changed.
#pragma once
#include <cstddef>
#include <cstdint>

// Frame and DAC to ARGB pixels, through the one 6-bit to 8-bit conversion; pitch in pixels.
void ConvertFrame(const uint8_t* frame, const uint8_t* dac, uint32_t* argb, int pitch);

// Opens the window with the title (video is set up at the first call). On failure, false with
// SDL's reason in error.
bool ScreenOpen(const char* title, char* error, size_t error_size);
bool ScreenIsOpen();
void ScreenClose();
// Shuts SDL down; the window must be closed first.
void ScreenShutdown();

// Draws and presents frame and DAC unless both are as last presented and nothing asked for a
// redraw; true when it presented.
bool ScreenShow(const uint8_t* frame, const uint8_t* dac);
// The next ScreenShow draws even when nothing changed (the window was exposed or resized).
void ScreenInvalidate();
void ScreenToggleFullscreen();

// For tests: the window's size, the number of presents so far, and the title.
void ScreenWindowSize(int* w, int* h);
uint64_t ScreenPresentCount();
const char* ScreenTitle();
