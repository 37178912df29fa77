// The end of the program when the X connection behind the window breaks (the window killed,
// the X server gone): one line on standard error and exit code 1, at once, on whichever thread
// found the break. Xlib's own handler would call exit() there, and the exit handlers would then
// wait for the screen thread, which may be the very thread that is exiting. A display that
// stops answering ends the program the same way, once a stop signal has waited for it too long.
#pragma once
#include <chrono>

// Takes over Xlib's I/O error handler, if Xlib is in the process; call once the window is open,
// so that no handler set while SDL opened it stays in place.
void WatchForLostDisplay();

// A window the player was given (a screensaver's) may be destroyed under it: an X error about
// that window ends the program with one line and exit code 1 instead of Xlib's report; other
// errors go to the handler before. Call on the thread that draws, once the window is taken.
void WatchGivenWindow(unsigned long window);

// Notes the moment of a signal that stops the show; safe in a signal handler.
void NoteStopSignal();
// For ScreenThreadSetPatience: a request that still waits half a second after a stop signal (or
// after it began, if later) ends the program, so that no signal waits a second for a display
// that does not answer. Opening a window may take seconds on a busy software renderer; it is
// given five.
void WaitForScreenThread(std::chrono::nanoseconds waited, bool opening);
