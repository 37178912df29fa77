// What the window host asks the X server before SDL makes a window: whether it offers direct
// rendering (DRI3 or DRI2), the one way OpenGL reaches a GPU under X (without it Mesa draws
// OpenGL on the CPU, and the window is better drawn by Pictavo's own scaler), and the root window
// a screensaver may be told to draw into.
#pragma once

// display_name may be null (the default display); false when the server cannot be reached.
bool XServerRendersDirectly(const char* display_name);
// The root window of the display's default screen, 0 when there is no such display.
unsigned long XRootWindowOf(const char* display_name);
// Whether the window exists on the display (a screensaver's window may be gone already).
bool XWindowExists(const char* display_name, unsigned long window);
