// The SDL window that shows the 256-colour frame, and the keyboard and close button behind it.
// Every function here runs on the screen thread (screen_thread.h), the one thread that touches
// SDL, except ScreenWake, which any thread may call, ScreenDrawChangeAtOnce, which another
// thread may call while the screen thread sleeps, and ScreenPrepareEnvironment, called before
// that thread starts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include <SDL_keycode.h>

#include "platform/sdl/screen_input.h"

struct ScreenChanges;

// Frame and DAC to ARGB pixels, through the one 6-bit to 8-bit conversion; pitch in pixels.
void ConvertFrame(const uint8_t* frame, const uint8_t* dac, uint32_t* argb, int pitch);

// Sets the environment SDL and Xlib read as the window host wants it; called before the screen
// thread starts, as no other thread may read the environment meanwhile.
void ScreenPrepareEnvironment();
// Opens the window with the title (video is set up at the first call). On failure, false with
// the reason in error.
bool ScreenOpen(const char* title, char* error, size_t error_size);
bool ScreenIsOpen();
void ScreenClose();
// Closes the window and shuts SDL down.
void ScreenShutdown();

// Draws frame and DAC and presents them, only the changed rows and columns where changes says
// so (null: everything); the window keeps them for redrawing.
void ScreenDraw(const uint8_t* frame, const uint8_t* dac, const ScreenChanges* changes);
// ScreenDraw in two steps, so that a picture can be copied once, straight from where it waits,
// and only where it changed since the picture taken before (changes null: all of it).
void ScreenTakePicture(const uint8_t* frame, const uint8_t* dac, const ScreenChanges* changes);
void ScreenDrawTaken(const ScreenChanges* changes);
// Takes and draws a change to the picture drawn last, in its colours, when that needs no reply
// from the display and no wait for it: the window drawn through the image shared with the X
// server at the size it has, and a connection that takes the rectangles at once. False
// otherwise, and the change is then the screen thread's to draw (it may have been taken and
// drawn into the image already, but not handed to the server). Any thread may call it while the
// screen thread sleeps in ScreenHandleEvents' wait (its sleep_begins and sleep_ends mark it) and
// is kept from SDL.
bool ScreenDrawChangeAtOnce(const uint8_t* frame, const uint8_t* dac, const ScreenChanges& changes);
void ScreenToggleFullscreen();
bool ScreenIsFullscreen();

// Waits up to timeout_ms (negative: until one comes or ScreenWake) for window events, handles
// them and every event behind them: keys through the key table, Alt+Enter, the close button,
// redraws after exposure and resizing.
// sleep_begins and sleep_ends (either may be null) are called around the part of the wait in
// which the screen thread makes no SDL or X call.
struct ScreenSleepWatch {
  void (*sleep_begins)();
  void (*sleep_ends)();
};
void ScreenHandleEvents(int timeout_ms, const ScreenInput& input, const ScreenSleepWatch& watch = {});
// Ends a ScreenHandleEvents wait early; safe from any thread while video is up.
void ScreenWake();
// Queues a key press as the keyboard would deliver it (tests), from any thread.
bool ScreenInjectKey(SDL_Scancode scancode, SDL_Keymod modifiers);
bool ScreenInjectClose();

// For tests and benchmarks: the window's size and title, the way it is drawn ("software" for
// the CPU scaler into the window surface, "texture" for the renderer), a copy of the surface
// as ARGB pixels, and the presents made so far with the time they took.
// PICTAVO_RENDERER=software or texture chooses the way instead of the display.
void ScreenWindowSize(int* w, int* h);
void ScreenSetWindowSize(int w, int h);
const char* ScreenTitle();
const char* ScreenPathName();
bool ScreenSnapshot(std::vector<uint32_t>* argb, int* w, int* h);
uint64_t ScreenPresentCount();
// Of those, the small changes drawn by another thread (ScreenDrawChangeAtOnce): not timed, as a
// clock read each would be a part of their cost. The seconds are the others'.
uint64_t ScreenPresentsDrawnAtOnce();
double ScreenPresentSeconds();
