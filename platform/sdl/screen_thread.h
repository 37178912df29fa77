// The screen thread: the thread that touches SDL. The machine hands it frames at retrace
// starts without waiting for them to be drawn, so a slow present never holds the machine clock
// back; a small change the machine draws itself while the screen thread sleeps, where that
// needs no wait for the display. Keys and the close button come back through a queue that the
// machine empties.
#pragma once
#include <cstddef>
#include <chrono>
#include <cstdint>
#include <vector>

struct ScreenChanges;

#include "platform/sdl/screen_input.h"

// Opens the window (the thread starts at the first call, SDL is loaded at the first window) and
// waits for the outcome.
bool ScreenThreadOpen(const char* title, char* error, size_t error_size);
// Starts opening the window without waiting: pictures handed over meanwhile are drawn once it is
// open, and every other call waits for the outcome first.
void ScreenThreadOpenLater(const char* title);
// True once, with the reason in error, when a window opened later could not be opened.
bool ScreenThreadOpenFailed(char* error, size_t error_size);
// Closes the window and waits until it is gone.
void ScreenThreadClose();
bool ScreenThreadWindowOpen();
// The window's size, title, whether it fills the desktop and how it is drawn (ScreenPathName);
// false when none is open.
struct ScreenWindowInfo {
  int w, h;
  bool fullscreen;
  char title[128];
  char path[16];
};
bool ScreenThreadWindowInfo(ScreenWindowInfo* info);
// Hands over frame and DAC to be drawn, with what changed since the last picture handed over;
// only the latest of several waiting pictures is drawn, with the changes of all of them.
void ScreenThreadSubmit(const uint8_t* frame, const uint8_t* dac, const ScreenChanges& changes);
// For tests: the window's pixels once every picture handed over is drawn (ScreenSnapshot), and
// a new window size.
bool ScreenThreadSnapshot(std::vector<uint32_t>* argb, int* w, int* h);
// For tests: how many times the screen thread has woken from its wait for events.
uint64_t ScreenThreadWakeCount();
void ScreenThreadSetWindowSize(int w, int h);

// Delivers waiting input to the sink; true when there was any.
bool ScreenThreadTakeInput(const ScreenInput& sink);
// Waits up to max_ns for input from the window, then delivers it; true when there was any.
bool ScreenThreadWaitInput(int64_t max_ns, const ScreenInput& sink);
// Safe in a signal handler: ends the machine's wait for input at once, so that a signal that came
// just before the wait began is not left until the wait's end, however long the slide.
void ScreenThreadWakeForSignal();

// Closes the window, shuts SDL down and ends the thread.
void ScreenThreadQuit();
// Called every tenth of a second while a request waits for the screen thread (a display that
// no longer answers holds it in an X call), opening says whether the request opens the window;
// it may end the program rather than return.
void ScreenThreadSetPatience(void (*patience)(std::chrono::nanoseconds waited, bool opening));
